/*
 * Asks for the name and the grid size of a new page. OnAdd checks the name, puts the input into
 * m_page and accepts the dialog; a rejected name leaves it open for correction.
 */
#include "ui/dialogs/dlg_page_add.h"

#include "ui/dialogs/page_name_check.h"
#include "ui/dialogs/star_alias_edit.h"
#include "ui/panel/ui_prompts.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace ui {

namespace {

constexpr int kDefaultColumns = 4;
constexpr int kDefaultRows = 7;
constexpr int kMaxCells = 32;
constexpr int kMaxNameInput = 255;

QSpinBox* NumberBox(QWidget* parent, int value) {
  auto* box = new QSpinBox(parent);
  // The range keeps both rows and columns between 1 and 32, so OnAdd needs no check of its own for
  // them.
  box->setRange(1, kMaxCells);
  box->setValue(value);
  return box;
}

}  // namespace

CDlgPageAdd::CDlgPageAdd(QWidget* parent, UiPrompts& prompts)
    : QDialog(parent),
      m_prompts(prompts),
      m_commandButtons(new QCheckBox(QStringLiteral("Командные кнопки"), this)),
      m_name(new QLineEdit(this)),
      m_columns(NumberBox(this, kDefaultColumns)),
      m_rows(NumberBox(this, kDefaultRows)) {
  setWindowTitle(QStringLiteral("Добавить страницу"));
  m_name->setMaxLength(kMaxNameInput);
  ReplaceStarAliasesOnChange(*m_name);
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("Название"), m_name);
  form->addRow(QStringLiteral("Столбцов"), m_columns);
  form->addRow(QStringLiteral("Строк"), m_rows);
  form->addRow(m_commandButtons);
  auto* keys = new QHBoxLayout;
  auto* add = new QPushButton(QStringLiteral("Добавить"), this);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  keys->addWidget(add);
  keys->addWidget(cancel);
  form->addRow(keys);
  // Enter in the dialog presses this button.
  add->setDefault(true);
  connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CDlgPageAdd::OnAdd() {
  const std::string name = m_name->text().toStdString();
  // An empty name is passed over without a message, and the dialog stays open.
  if (name.empty()) return;
  // A null result means the name can be used; otherwise it points to the UTF-8 text shown to the
  // operator.
  if (const char* problem = PageNameProblem(name)) {
    m_prompts.showMessage(this, QString::fromUtf8(problem));
    m_name->setFocus();
    return;
  }
  // Filled before accept, so the page is ready when the dialog closes. Rows come before columns
  // here, the reverse of the form.
  m_page = PageSpec{name, m_rows->value(), m_columns->value()};
  accept();
}

}  // namespace ui
