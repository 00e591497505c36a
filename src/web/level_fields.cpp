// web/level_fields.cpp - Decibel fields and the volume composite.
#include "web/level_fields.h"

#include "web/own_fields.h"

#include <fmt/format.h>

#include <cmath>

namespace web {

namespace {

/// The text a zero factor shows as: silence, which no decibel limit covers.
constexpr std::string_view kSilence = "-inf";

// Spaces around the text are ignored, so " -inf " counts as silence, but tabs are not stripped and
// the match is case-sensitive. The empty() tests must come first, since front() and back() may not
// be called on an empty view.
bool isSilence(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text == kSilence;
}

}  // namespace

CHTTPCompositeVolumeField::CHTTPCompositeVolumeField(std::string name, std::string title, std::string help)
    : CompositeField(std::move(name), std::move(title), std::move(help)) {}

void CHTTPCompositeVolumeField::GetHTMLTag(HtmlWriter& html, const FieldValues& values) const {
  GetHTMLTagAsRows(html, values);
}

// Hands over to the protected constructor with the plain key rule; a derived class calls that one
// itself to choose another rule.
CHTTPDoubleDBField::CHTTPDoubleDBField(std::string name, std::string title, double low, double high,
                                       double initialFactor, std::string units, std::string help)
    : CHTTPDoubleDBField(std::move(name), std::move(title), low, high, initialFactor, std::move(units),
                         std::move(help), KeyRule::Plain) {}

CHTTPDoubleDBField::CHTTPDoubleDBField(std::string name, std::string title, double low, double high,
                                       double initialFactor, std::string units, std::string help, KeyRule rule)
    : Field(std::move(name), std::move(title), std::move(help), rule),
      m_low(low),
      m_high(high),
      m_initial(initialFactor),
      m_units(std::move(units)) {}

// The inverse of DecibelText for amplitudes, where 20 dB is a factor of 10: 0 gives 1.0 and -15
// gives about 0.1778. No finite level gives exactly 0 by the formula, which is why silence is
// handled apart.
double CHTTPDoubleDBField::FactorOf(double decibels) { return std::pow(10.0, decibels / 20.0); }

// The negated comparison also catches NaN, for which every ordered comparison is false.
std::string CHTTPDoubleDBField::DecibelText(double factor) {
  // A factor of zero (or a negative one, which no field stores) has no level in decibels.
  if (!(factor > 0) || !std::isfinite(factor)) return std::string(kSilence);
  // The two decimals limit the round trip: 0.5 shows as -6.02, which FactorOf turns back into
  // about 0.50003.
  const double decibels = 20.0 * std::log10(factor);
  const std::string text = fmt::format("{:.2f}", decibels);
  // A factor just below 1 rounds to a negative zero: 0.9999 is about -0.0009 dB and would show as
  // "-0.00".
  return text == "-0.00" ? "0.00" : text;
}

void CHTTPDoubleDBField::GetHTMLTag(HtmlWriter& html, const FieldValues& values) const {
  // A text input, so that every shown value (also "-inf") is posted back as shown.
  const std::string value = Shown(values);
  html.element("input", {{"type", "text"}, {"name", fullName()}, {"size", "10"}, {"value", value}});
  if (!m_units.empty()) html.raw("  ").text(m_units);
}

// A missing or unreadable setting falls back to m_initial, which is a factor and not a level, so
// an initial 1.0 shows as "0.00". The limits are not applied here; they are checked in Validated.
std::string CHTTPDoubleDBField::LoadValue(const FieldContext& context) const {
  const auto text = ReadString(context);
  const auto factor = text ? ParseReal(*text) : std::nullopt;
  return DecibelText(factor.value_or(m_initial));
}


bool CHTTPDoubleDBField::Validated(const std::string& text, std::string& messages) const {
  // A silenced device (a level dialog may store the factor 0) keeps its silence when its page is posted.
  if (isSilence(text)) return true;
  // Both limits are inclusive and are compared in decibels, before any conversion to a factor.
  const auto decibels = ParseReal(text);
  if (decibels && *decibels >= m_low && *decibels <= m_high) return true;
  // The message is appended, so refusals already collected in the text are kept.
  messages += RangeMessage();
  return false;
}

std::string CHTTPDoubleDBField::RangeMessage() const {
  return "Коэффициент усиления должен быть между " + FormatShortReal(m_low) + " и " + FormatShortReal(m_high) +
         ".<BR>";
}

// Silence is written as the factor 0; any other number is converted first, so "-15" is stored as
// about 0.1778. A text that is no number writes nothing and leaves the setting as it was.
void CHTTPDoubleDBField::StoreValue(const std::string& text, const FieldContext& context) const {
  if (isSilence(text))
    WriteReal(context, 0.0);
  else if (const auto decibels = ParseReal(text))
    WriteReal(context, FactorOf(*decibels));
}

// Differs from the base in two ways: the key is found by the terminal's rule, and the station and
// label are kept for RangeMessage.
CHTTPMyDoubleDBField::CHTTPMyDoubleDBField(std::string station, std::string label, std::string name,
                                           std::string title, double low, double high, double initialFactor,
                                           std::string units, std::string help)
    : CHTTPDoubleDBField(std::move(name), std::move(title), low, high, initialFactor, std::move(units),
                         std::move(help), KeyRule::Terminal),
      m_StationId(std::move(station)),
      m_MessageLabel(std::move(label)) {}

std::string CHTTPMyDoubleDBField::RangeMessage() const {
  return StationRangeMessage(m_MessageLabel, m_StationId, low(), high());
}

}  // namespace web
