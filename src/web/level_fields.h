// web/level_fields.h - Gains edited in decibels and stored as linear amplitude factors (1.0 = 0 dB).
#pragma once

#include "web/basic_fields.h"

namespace web {

/// The level fields of one device, one under the other in a bordered table.
class CHTTPCompositeVolumeField final : public CompositeField {
public:
  CHTTPCompositeVolumeField(std::string name, std::string title, std::string help = {});
  void GetHTMLTag(HtmlWriter& html, const FieldValues& values) const override;
};

/// A gain shown as 20*log10(factor) with two decimals and stored as the factor 10^(dB/20). Limits are in
/// decibels and compare the entered value itself; an entry that is no number is refused. The factor 0
/// shows as "-inf", which is accepted back as 0. Uses the plain key rule (blanks kept: "<device> :input"
/// in the page's section).
class CHTTPDoubleDBField : public Field {
public:
  CHTTPDoubleDBField(std::string name, std::string title, double low, double high, double initialFactor,
                     std::string units = {}, std::string help = {});
  void GetHTMLTag(HtmlWriter& html, const FieldValues& values) const override;

  /// The factor of `decibels`, and the decibels shown for `factor` ("-15.00").
  static double FactorOf(double decibels);
  static std::string DecibelText(double factor);

protected:
  CHTTPDoubleDBField(std::string name, std::string title, double low, double high, double initialFactor,
                     std::string units, std::string help, KeyRule rule);
  std::string LoadValue(const FieldContext& context) const override;
  bool Validated(const std::string& text, std::string& messages) const override;
  void StoreValue(const std::string& text, const FieldContext& context) const override;
  virtual std::string RangeMessage() const;
  double low() const { return m_low; }
  double high() const { return m_high; }

private:
  double m_low;
  double m_high;
  double m_initial;
  std::string m_units;
};

/// A station's gain: found by the terminal's rule, and its refusal names the station.
class CHTTPMyDoubleDBField final : public CHTTPDoubleDBField {
public:
  CHTTPMyDoubleDBField(std::string station, std::string label, std::string name, std::string title, double low,
                       double high, double initialFactor, std::string units = {}, std::string help = {});

protected:
  std::string RangeMessage() const override;

private:
  std::string m_StationId;
  std::string m_MessageLabel;
};

}  // namespace web
