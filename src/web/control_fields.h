// web/control_fields.h - A radio station's control channel edited as a device text and a channel number
// 1..8, and the external-line control fields. All use the terminal's key rule.
//
// The control channel address is "<channel>*<device>" under "Control" of the station's section; the
// channel number shown is mapped to the device's channel by ShownToStoredChannel (6 -> 25). On the
// station page the composite holds the device field first and the channel field second: the device field
// stores a changed device text bare into "Control", then the channel field completes it. Loads never write.
#pragma once

#include "web/basic_fields.h"

namespace web {

/// The device channel of a shown channel number (1-5 -> 11-15, 6-8 -> 25-27, any other -> 0) and back.
int ShownToStoredChannel(long long shown);
int StoredToShownChannel(long long stored);

class CHTTPCompositeControlField final : public CompositeField {
public:
  CHTTPCompositeControlField(std::string name, std::string title, std::string help = {});
  void GetHTMLTag(HtmlWriter& html, const FieldValues& values) const override;
};

/// The device text: in a station's section it shows the local device of the address stored there. An
/// address that names no device here (another terminal's) shows as empty, and an empty post keeps it whole
/// instead of cutting it to its channel.
class CHTTPControlStringField final : public TextField {
public:
  CHTTPControlStringField(std::string name, std::string title, int size, std::string initial, std::string help = {});

protected:
  std::string LoadValue(const FieldContext& context) const override;
  void StoreValue(const std::string& text, const FieldContext& context) const override;
};

/// The channel number; `initial` is the device channel (stored form). In a station's section a store
/// makes the station's "Control" "<channel>*<device>" when the channel changed, keeping the device and
/// host of the stored address, then stores the channel.
class CHTTPControlIntegerField final : public IntegerField {
public:
  CHTTPControlIntegerField(std::string station, std::string name, std::string title, int low, int high, int initial,
                           std::string units = {}, std::string help = {});

protected:
  std::string LoadValue(const FieldContext& context) const override;
  void StoreValue(const std::string& text, const FieldContext& context) const override;
  std::string RangeMessage() const override;

private:
  std::string m_StationId;
};

/// A selection whose value in a section is the device of the address stored there.
class CHTTPControlSelectField final : public SelectField {
public:
  CHTTPControlSelectField(std::string name, std::string title, std::vector<std::string> values, int initialIndex,
                          std::string help = {});

protected:
  std::string LoadValue(const FieldContext& context) const override;
};

class CHTTPLineControlStringField final : public TextField {
public:
  CHTTPLineControlStringField(std::string name, std::string title, int size, std::string initial,
                              std::string help = {});

protected:
  std::string LoadValue(const FieldContext& context) const override;
};

/// An external line's channel: in a section it shows and sets the line's "Channel" through the line
/// accessors.
class CHTTPLineControlIntegerField final : public IntegerField {
public:
  CHTTPLineControlIntegerField(std::string line, std::string name, std::string title, int low, int high, int initial,
                               std::string units = {}, std::string help = {});

protected:
  std::string LoadValue(const FieldContext& context) const override;
  void StoreValue(const std::string& text, const FieldContext& context) const override;
  std::string RangeMessage() const override;

private:
  std::string m_LineId;
};

/// Shows an external line's channel as a choice; it stores nothing.
class CHTTPLineControlRadioField final : public RadioField {
public:
  CHTTPLineControlRadioField(std::string line, std::string name, std::vector<std::string> values,
                             std::vector<std::string> titles, int initialIndex, std::string help = {});
  void SaveToConfig(const FormData&, const FieldContext&) const override {}

protected:
  std::string LoadValue(const FieldContext& context) const override;

private:
  std::string m_LineId;
};

}  // namespace web
