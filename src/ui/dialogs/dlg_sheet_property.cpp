/*
 * Edits a panel's rectangle, command buttons and default page in a small form. The constructor
 * copies the current values into the fields, and Values builds a new PanelProperties from them.
 * The values passed in are never written to: "Ввести" and "Выход" only end the dialog with a
 * different result, and it is up to the caller to read Values.
 */
#include "ui/dialogs/dlg_sheet_property.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>

namespace ui {

namespace {

// The range has to be set before the value, because QSpinBox cuts a value to its present range,
// which is 0 to 99 at first. A value outside the new range is cut as well: 900 with a maximum of
// 800 shows 800.
QSpinBox* NumberBox(QWidget* parent, int maximum, int value) {
  auto* box = new QSpinBox(parent);
  box->setRange(0, maximum);
  box->setValue(value);
  return box;
}

// The fields are created as children of the dialog; adding them to the form hands them to the
// group box, which then owns them.
QGroupBox* Group(QWidget* parent, const QString& title, std::initializer_list<std::pair<const char*, QWidget*>> rows) {
  auto* group = new QGroupBox(title, parent);
  auto* form = new QFormLayout(group);
  for (const auto& [label, field] : rows) form->addRow(QString::fromUtf8(label), field);
  return group;
}

}  // namespace

CDlgSheetProperty::CDlgSheetProperty(QWidget* parent, const PanelProperties& current)
    : QDialog(parent),
      m_commandButtons(new QCheckBox(QStringLiteral("Использовать командные кнопки"), this)),
      m_defaultPageOn(new QCheckBox(QStringLiteral("Включить "), this)),
      m_defaultPage(NumberBox(this, 255, current.defaultPageIndex)),
      m_right(NumberBox(this, 800, current.rect.right)),
      m_bottom(NumberBox(this, 640, current.rect.bottom)),
      m_left(NumberBox(this, 800, current.rect.left)),
      m_top(NumberBox(this, 640, current.rect.top)),
      m_activityTime(NumberBox(this, 600, current.defaultPageSeconds)) {
  setWindowTitle(QStringLiteral("Свойства панели"));
  // Any value but 0 shows as checked, and Values gives back 1 for it, so a 5 passed in comes out
  // as 1.
  m_commandButtons->setChecked(current.commandButtons != 0);
  m_defaultPageOn->setChecked(current.defaultPageEnable);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_commandButtons);
  layout->addWidget(Group(this, QStringLiteral("Страница по умолчанию"),
                          {{"", m_defaultPageOn}, {"Активная", m_defaultPage}, {"Время активности", m_activityTime}}));
  layout->addWidget(Group(this, QStringLiteral("Коорд. в.л. угла"), {{"X", m_left}, {"Y", m_top}}));
  layout->addWidget(Group(this, QStringLiteral("Коорд. н.п. угла"), {{"X", m_right}, {"Y", m_bottom}}));
  auto* keys = new QHBoxLayout;
  auto* enter = new QPushButton(QStringLiteral("Ввести"), this);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);  // does nothing, as in the panel's form
  auto* leave = new QPushButton(QStringLiteral("Выход"), this);
  for (QPushButton* key : {enter, cancel, leave}) {
    // Push buttons in a QDialog are auto-default. Turning that off keeps the Enter key in a number
    // field from pressing one of them.
    key->setAutoDefault(false);
    keys->addWidget(key);
  }
  layout->addLayout(keys);
  connect(enter, &QPushButton::clicked, this, &QDialog::accept);
  connect(leave, &QPushButton::clicked, this, &QDialog::reject);
}

PanelProperties CDlgSheetProperty::Values() const {
  PanelProperties values;
  // The order is left, top, right, bottom, unlike that of the members, which list right and bottom
  // first.
  values.rect = PanelRect{m_left->value(), m_top->value(), m_right->value(), m_bottom->value()};
  values.commandButtons = m_commandButtons->isChecked() ? 1 : 0;
  values.defaultPageEnable = m_defaultPageOn->isChecked();
  values.defaultPageIndex = m_defaultPage->value();
  values.defaultPageSeconds = m_activityTime->value();
  return values;
}

}  // namespace ui
