// ui/panel/base_page.cpp - The common part of every sheet page.
#include "ui/panel/base_page.h"

namespace ui {

BasePage::BasePage(QString name, QWidget* parent) : QWidget(parent), m_name(std::move(name)) {}

}  // namespace ui
