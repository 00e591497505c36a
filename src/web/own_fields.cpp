// web/own_fields.cpp - The terminal's own fields.
#include "web/own_fields.h"

#include "foundation/station_list.h"

namespace web {

// Supplies form fields that differ from their base classes mainly in the key rule handed to the
// base constructor, and the refusal text shared by the fields that belong to a station. Showing,
// loading and storing stay with the base classes. The refusal text is built as HTML: label,
// description and station are escaped one by one, while the closing line break is markup and must
// stay unescaped.
std::string StationRangeMessage(std::string_view label, const std::string& station, double low, double high) {
  return EscapeHtml(label) + EscapeHtml(foundation::Radiostation_GetDescription(station)) + "(" +
         EscapeHtml(station) + ") должен быть между " + FormatShortReal(low) + " и " + FormatShortReal(high) +
         ".<BR>";
}

CHTTPMySelectField::CHTTPMySelectField(std::string name, std::string title, std::vector<std::string> values,
                                       int initialIndex, std::string help)
    : SelectField(std::move(name), std::move(title), std::move(values), initialIndex, std::move(help),
                  KeyRule::Terminal) {}

CHTTPMyStringField::CHTTPMyStringField(std::string name, std::string title, int size, std::string initial,
                                       std::string help)
    : TextField(std::move(name), std::move(title), size, std::move(initial), std::move(help), KeyRule::Terminal) {}

// The station and label serve only the refusal message; they take no part in finding the key,
// which depends on the name and the key rule.
CHTTPMyIntegerField::CHTTPMyIntegerField(std::string station, std::string label, std::string name, std::string title,
                                         int low, int high, int initial, std::string units, std::string help)
    : IntegerField(std::move(name), std::move(title), low, high, initial, std::move(units), std::move(help),
                   KeyRule::Terminal),
      m_StationId(std::move(station)),
      m_MessageLabel(std::move(label)) {}

// The integer limits widen to double here, so that integer and decibel fields can share one
// message.
std::string CHTTPMyIntegerField::RangeMessage() const {
  return StationRangeMessage(m_MessageLabel, m_StationId, low(), high());
}

// The first two parameters are unnamed because they are ignored; they keep the argument order in
// line with the other station fields.
CHTTPMyBooleanField::CHTTPMyBooleanField(const std::string&, const std::string&, std::string name, std::string title,
                                         bool initial, std::string help)
    : BooleanField(std::move(name), std::move(title), initial, std::move(help), KeyRule::Terminal) {}

// Unlike CHTTPMySelectField, this one passes the plain key rule, so swapping the two classes
// changes the key under which a selection is stored.
CHTTPMySelectEditField::CHTTPMySelectEditField(std::string name, std::string title, std::vector<std::string> values,
                                               int initialIndex, std::string help)
    : SelectField(std::move(name), std::move(title), std::move(values), initialIndex, std::move(help),
                  KeyRule::Plain) {}

}  // namespace web
