/*
 * Shows the phone book as rows of name and number and calls the selected one. The list control is
 * the only store: Reload fills it from the settings before the dialog is shown, and OnCall reads
 * the number back from column 1 of the selected row.
 */
#include "ui/dialogs/dlg_notebook.h"

#include "ui/dialogs/owner_drawn_controls.h"
#include "ui/dialogs/phone_book.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kNumberColumnWidth = 90;

}  // namespace

CDlgNotebook::CDlgNotebook(QWidget* mainWindow, DialogServices services, Dialer dialNumber)
    : CDlgBase(mainWindow, std::move(services), kIDD, QStringLiteral("Записная книжка")),
      m_dialNumber(std::move(dialNumber)),
      m_list(new CMyListCtrl(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(m_list, 1);
  auto* keys = new QVBoxLayout;
  layout->addLayout(keys);
  auto* call = new QPushButton(QStringLiteral("Вызов"), this);
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  for (QPushButton* key : {call, close}) {
    key->setMinimumHeight(40);
    key->setFocusPolicy(Qt::NoFocus);
    keys->addWidget(key);
  }
  keys->addStretch();
  connect(call, &QPushButton::clicked, this, [this] { OnCall(); });
  connect(close, &QPushButton::clicked, this, [this] { OnOK(); });
  // Any scrolling keeps the dialog open longer; only codes 0 and 1 also click.
  m_list->SetScrollListener([this](int code) {
    RestartVisibleTimer();
    if (code == 0 || code == 1) PlayClickSound();
  });
  resize(440, 215);
}

void CDlgNotebook::InitControls() {
  const int width = m_list->viewport()->width();
  m_list->InsertColumn(0, QStringLiteral("Имя"), Qt::AlignCenter, width * 2 / 3);
  m_list->InsertColumn(1, QStringLiteral("Номер"), Qt::AlignCenter, width / 3 - 16);
  // Set before Reload runs, which measures the numbers in the list's font.
  m_list->setFont(m_SmallFont);
  m_list->SetEmptyText(QStringLiteral("Записная книжка пуста"));
  m_list->HideScrollBars(0);
}

void CDlgNotebook::Reload() {
  m_list->DeleteAllRows();
  // The number column is as wide as the widest number, so every number shows whole.
  const QFontMetrics metrics(m_list->font());
  QString widest;
  for (const PhoneBookEntry& entry : ReadPhoneBook(m_Config)) {
    const QString number = QString::fromStdString(entry.number);
    m_list->AppendRow({QString::fromStdString(entry.description), number});
    // Widths are compared in pixels, since in a proportional font the longest number need not be
    // the widest. For an empty book the text stays empty.
    if (metrics.horizontalAdvance(number) > metrics.horizontalAdvance(widest)) widest = number;
  }
  m_list->KeepLastColumnWidth(kNumberColumnWidth, widest);
}

std::string CDlgNotebook::GetNumberAt(int row) const { return m_list->ItemText(row, 1).toStdString(); }

void CDlgNotebook::OnCall() {
  PlayClickSound();
  RestartVisibleTimer();
  const std::string number = GetNumberAt(m_list->SelectedRow());
  // The number is empty when no row is selected. Calling an empty std::function would throw, so
  // the dialer is checked too.
  if (!number.empty() && m_dialNumber) m_dialNumber(number);
}

}  // namespace ui
