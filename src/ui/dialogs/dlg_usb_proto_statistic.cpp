/*
 * Shows the USB traffic counters of one device in four tables, received and sent, each split into
 * all traffic and audio. The constructor builds a label for each table row and files it in
 * m_values under its control id. Update passes a record to m_view, which calls back with an id and
 * a number, and the label of that id takes the number as text. Until the first record arrives, a
 * notice says that the device has sent no statistics.
 */
#include "ui/dialogs/dlg_usb_proto_statistic.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ui {

namespace {

// The control id ties a row to the values m_view reports, so it must be unique across the four
// tables: a repeated id would replace the earlier label in m_values, which would then stay blank.
struct ValueRow {
  const char* label;
  int controlId;
  const char* unit;
};

constexpr const char* kBytes = "Байт";
constexpr const char* kRate = "Байт/с";

constexpr ValueRow kReceiveAll[] = {{"Всего ", 1017, kBytes},           {"Скорость текущая", 1009, kRate},
                                    {"Скорость средняя", 1010, kRate},  {"Пропущено пакетов", 1098, ""},
                                    {"Период ", 1099, ""},              {"Длина блока", 1101, ""}};
constexpr ValueRow kReceiveAudio[] = {{"Всего ", 1110, kBytes},          {"Скорость текущая", 1105, kRate},
                                      {"Скорость средняя", 1106, kRate}, {"Номер пакета:", 1107, ""},
                                      {"Пропущено пакетов", 1109, ""},   {"Длина пакета", 1108, kBytes}};
constexpr ValueRow kSendAll[] = {{"Всего ", 1140, kBytes},
                                 {"Скорость текущая", 1135, kRate},
                                 {"Скорость средняя", 1136, kRate},
                                 {"Пропущено пакетов", 1139, ""}};
constexpr ValueRow kSendAudio[] = {{"Всего ", 1146, kBytes},          {"Скорость текущая", 1141, kRate},
                                   {"Скорость средняя", 1142, kRate}, {"Номер пакета:", 1143, ""},
                                   {"Пропущено пакетов", 1145, ""},   {"Длина пакета", 1144, kBytes}};

}  // namespace

CDlgUsbProtoStatistic::CDlgUsbProtoStatistic(QWidget* mainWindow, DialogServices services, const std::string& device)
    : CDlgBase(mainWindow, std::move(services), kIDD, QStringLiteral("Dialog")),
      m_Device(device),
      m_noStatistics(new QLabel(QStringLiteral("Статистика от устройства не поступала"), this)) {
  auto* layout = new QVBoxLayout(this);
  m_noStatistics->setAlignment(Qt::AlignCenter);
  layout->addWidget(m_noStatistics);
  // Taking the table by reference keeps it an array of known length, which the range-based loop
  // needs; tables of six and of four rows both fit.
  const auto addGroup = [this](QHBoxLayout& row, const char* title, auto& values) {
    auto* group = new QGroupBox(QString::fromUtf8(title), this);
    auto* grid = new QGridLayout(group);
    int line = 0;
    for (const ValueRow& value : values) {
      grid->addWidget(new QLabel(QString::fromUtf8(value.label), group), line, 0);
      auto* shown = new QLabel(group);
      shown->setAlignment(Qt::AlignCenter);
      shown->setFrameShape(QFrame::StyledPanel);
      shown->setMinimumWidth(90);
      grid->addWidget(shown, line, 1);
      grid->addWidget(new QLabel(QString::fromUtf8(value.unit), group), line, 2);
      m_values[value.controlId] = shown;
      ++line;
    }
    // After the loop, line is the first free row, 4 for kSendAll and 6 for the others. Stretching
    // it takes up the spare height, so the shorter table keeps its rows at the top.
    grid->setRowStretch(line, 1);
    row.addWidget(group);
  };
  const auto addDirection = [&](const char* title, auto& all, auto& audio) {
    auto* direction = new QGroupBox(QString::fromUtf8(title), this);
    auto* row = new QHBoxLayout(direction);
    addGroup(*row, "Весь трафик", all);
    addGroup(*row, "Аудио", audio);
    layout->addWidget(direction);
  };
  addDirection("Прием", kReceiveAll, kReceiveAudio);
  addDirection("Передача", kSendAll, kSendAudio);
  AddCloseKey(*layout);
}

void CDlgUsbProtoStatistic::InitControls() {
  setWindowTitle(QString::fromStdString(m_Device));
  SetKeepVisible(true);
}

void CDlgUsbProtoStatistic::Update(const foundation::USB_STATISTIC_MSG& record) {
  m_noStatistics->hide();
  m_view.Update(record, [this](int controlId, std::uint32_t low32) {
    // An id without a label here is skipped, so m_view may report more values than the window
    // shows.
    if (const auto found = m_values.find(controlId); found != m_values.end())
      found->second->setText(QString::number(low32));
  });
}

void CDlgUsbProtoStatistic::OnClose() {
  Show(false);
  OnCancel();
}

// isHidden tells whether the notice itself was hidden, so the answer holds while the whole window
// is not on screen; isVisible would then be false in either case.
bool CDlgUsbProtoStatistic::SaysNoStatistics() const { return !m_noStatistics->isHidden(); }

// An unknown id gives a null string, and a known one gives empty text until its first value
// arrives.
QString CDlgUsbProtoStatistic::ValueText(int controlId) const {
  const auto found = m_values.find(controlId);
  return found != m_values.end() ? found->second->text() : QString();
}

}  // namespace ui
