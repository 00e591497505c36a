/*
 * Lets the operator change a page's name and number with two presses of one button. setEditing
 * holds the state: it locks or unlocks the fields and relabels the button, and OnChange reads that
 * state to tell the first press from the second. The second press runs check, and only a pass
 * replaces m_result and accepts the dialog.
 */
#include "ui/dialogs/dlg_page_property.h"

#include "ui/dialogs/page_name_check.h"
#include "ui/dialogs/star_alias_edit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace ui {

namespace {

constexpr int kMaxPageNumber = 255;

}  // namespace

CDlgPageProperty::CDlgPageProperty(QWidget* parent, UiPrompts& prompts, const PageProperties& current)
    : QDialog(parent),
      m_prompts(prompts),
      m_pageCount(current.pageCount),
      m_result(current),
      m_name(new QLineEdit(current.name, this)),
      m_number(new QSpinBox(this)),
      m_change(new QPushButton(QStringLiteral("Изменить"), this)) {
  setWindowTitle(QStringLiteral("Параметры страницы"));
  // The field takes the numbers a page list may hold; one past the panel's pages is refused on saving.
  m_number->setRange(1, kMaxPageNumber);
  // The value is set after the range: a new QSpinBox ends at 99, so page 120 would be clamped to
  // 99 if the two calls were swapped.
  m_number->setValue(current.position);
  ReplaceStarAliasesOnChange(*m_name);
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("Номер"), m_number);
  form->addRow(QStringLiteral("Название"), m_name);
  auto* keys = new QHBoxLayout;
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  auto* leave = new QPushButton(QStringLiteral("Выход"), this);
  keys->addWidget(m_change);
  keys->addWidget(cancel);
  keys->addWidget(leave);
  form->addRow(keys);
  m_change->setAutoDefault(false);
  connect(m_change, &QPushButton::clicked, this, [this] { OnChange(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(leave, &QPushButton::clicked, this, &QDialog::reject);
  setEditing(false);
}

void CDlgPageProperty::setEditing(bool editing) {
  m_editing = editing;
  m_change->setText(editing ? QStringLiteral("Сохранить") : QStringLiteral("Изменить"));
  m_name->setEnabled(editing);
  m_number->setEnabled(editing);
}

// The first failure decides the message: the number, then the length, then the name itself. With 5
// pages, number 5 passes and 6 is refused.
QString CDlgPageProperty::check() const {
  // A number past the last page would leave empty places in the panel's page list.
  if (m_number->value() > m_pageCount)
    return QStringLiteral("Номер страницы не может быть больше числа страниц панели (%1).").arg(m_pageCount);
  const QString name = m_name->text();
  if (name.size() > kMaxPageNameLength) return QStringLiteral("Введите не более %1 символов.").arg(kMaxPageNameLength);
  if (const char* problem = PageNameProblem(name.toStdString())) return QString::fromUtf8(problem);
  return {};
}

void CDlgPageProperty::OnChange() {
  if (!m_editing) {
    setEditing(true);
    return;
  }
  // The fields are locked before the check, so after a refusal they keep the typed values and the
  // next press unlocks them again.
  setEditing(false);
  if (const QString problem = check(); !problem.isEmpty()) {
    m_prompts.showMessage(this, problem);
    return;
  }
  m_result = PageProperties{m_name->text(), m_number->value(), m_pageCount};
  accept();
}

}  // namespace ui
