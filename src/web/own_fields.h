// web/own_fields.h - The terminal's own fields, which find their section and key by the terminal's rule
// (ResolveFieldConfigKey): a field inside a composite named after a section stores into that section.
#pragma once

#include "web/basic_fields.h"

namespace web {

class CHTTPMySelectField final : public SelectField {
public:
  CHTTPMySelectField(std::string name, std::string title, std::vector<std::string> values, int initialIndex,
                     std::string help = {});
};

class CHTTPMyStringField final : public TextField {
public:
  CHTTPMyStringField(std::string name, std::string title, int size, std::string initial, std::string help = {});
};

/// An integer whose refusal names a radio station: "<label><description>(<station>) должен быть между
/// <low> и <high>.<BR>".
class CHTTPMyIntegerField final : public IntegerField {
public:
  CHTTPMyIntegerField(std::string station, std::string label, std::string name, std::string title, int low,
                      int high, int initial, std::string units = {}, std::string help = {});

protected:
  std::string RangeMessage() const override;

private:
  std::string m_StationId;
  std::string m_MessageLabel;
};

/// A check box by the terminal's rule; it accepts any post, so the station and label that its callers
/// pass for a message are not kept.
class CHTTPMyBooleanField final : public BooleanField {
public:
  CHTTPMyBooleanField(const std::string& station, const std::string& label, std::string name, std::string title,
                      bool initial, std::string help = {});
};

/// A selection stored by the plain rule (blanks kept in the key).
class CHTTPMySelectEditField final : public SelectField {
public:
  CHTTPMySelectEditField(std::string name, std::string title, std::vector<std::string> values, int initialIndex,
                         std::string help = {});
};

/// "<label><station's description>(<station>) должен быть между <low> и <high>.<BR>", escaped; the
/// limits in the shortest form.
std::string StationRangeMessage(std::string_view label, const std::string& station, double low, double high);

}  // namespace web
