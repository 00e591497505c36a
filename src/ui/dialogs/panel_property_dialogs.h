// ui/dialogs/panel_property_dialogs.h - The page and panel dialogs that the operator panels run modally:
// adding a page, a page's name and number, a panel's placement and default page.
#pragma once

#include "ui/panel/ui_prompts.h"

namespace ui {

class PanelPropertyDialogs final : public PanelDialogs {
public:
  explicit PanelPropertyDialogs(UiPrompts& prompts) : m_prompts(prompts) {}

  std::optional<PageSpec> runAddPage(QWidget* parent) override;
  std::optional<PageProperties> runPageProperties(QWidget* parent, const PageProperties& current) override;
  std::optional<PanelProperties> runPanelProperties(QWidget* parent, const PanelProperties& current) override;

private:
  UiPrompts& m_prompts;
};

}  // namespace ui
