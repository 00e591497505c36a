/*
 * Builds two HTML status pages and fills in their live parts at each request. The constructors
 * write each page once as a template, with macro marks where live data belongs, and
 * StatusMacroPage keeps that text unchanged. OnGET and Post ask the source for the current
 * producer and hand it to ProcessStatusMacros, with the template or, for a POST, the override file
 * if it opens. That function finds the known blocks and has the method listed in kMacros fill each
 * one.
 */
#include "web/status_pages.h"

#include "call/status_macro.h"
#include "platform/trace.h"
#include "web/html_writer.h"
#include "web/service_process.h"

#include <fstream>
#include <sstream>

namespace web {

namespace {

constexpr std::string_view kStart = "<!--#macrostart ";
constexpr std::string_view kEnd = "<!--#macroend ";

using Producer = std::string (call::StatusProducer::*)(const std::string&);

struct BlockMacro {
  std::string_view name;
  Producer produce;
};

// Names must match those given to placeholders exactly; a mark whose name has no row here is sent
// out unexpanded.
constexpr BlockMacro kMacros[] = {
    {"ConnectionCount", &call::StatusProducer::GetConnectionCount},
    {"CallStatus", &call::StatusProducer::GetCallStatus},
    {"RtpStatisticTable", &call::StatusProducer::GetRtpStatisticTable},
};

const BlockMacro* findMacro(std::string_view name) {
  for (const BlockMacro& macro : kMacros)
    if (macro.name == name) return &macro;
  return nullptr;
}

/// Cuts a posted text for the trace: at most 80 bytes, control characters as "\xNN".
std::string traceable(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, 80)) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, so UTF-8
    // Cyrillic would be escaped as well.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      out += fmt::format("\\x{:02X}", static_cast<unsigned char>(c));
    else
      out += c;
  }
  return text.size() > 80 ? out + "..." : out;
}

/// Opens a page the way both templates begin.
void beginPage(HtmlWriter& html, const PWLibHttpServiceProcess& process, std::string_view title) {
  html.raw("<!DOCTYPE html>\r\n").open("html").open("head").element("meta", {{"charset", "utf-8"}});
  html.textElement("title", title).close("head").open("body");
  html.raw(process.GetPageGraphic());
}

void endPage(HtmlWriter& html, const PWLibHttpServiceProcess& process) {
  html.raw(process.GetCopyrightText()).close("body").close("html");
}

/// A header cell per heading and one more after them, as the row of headings ends.
void headings(HtmlWriter& html, std::initializer_list<std::string_view> titles) {
  html.open("tr");
  for (const std::string_view title : titles) html.open("th").raw("&nbsp;").text(title).raw("&nbsp;");
  html.open("th");
}

// The row opens after the start mark, so it is part of the block the producer receives. Neither
// row nor cells are closed here; the callers go on to close the table.
void placeholders(HtmlWriter& html, std::string_view macro, std::initializer_list<std::string_view> names) {
  html.raw(fmt::format("<!--#macrostart {}-->", macro)).open("tr");
  for (const std::string_view name : names) html.open("td").raw(fmt::format("<!--#status {}-->", name));
  html.raw(fmt::format("<!--#macroend {}-->", macro));
}

std::string statusTemplate(const PWLibHttpServiceProcess& process) {
  HtmlWriter html;
  beginPage(html, process, "Состояние терминала связи");
  html.open("table", {{"border", "1"}}).open("tr").open("th").raw("&nbsp;").text("Установленные соединения").raw("&nbsp;");
  html.open("th");
  placeholders(html, "ConnectionCount", {"ConnectionCount"});
  html.close("table").open("form").element("hr");
  html.open("table", {{"border", "1"}});
  headings(html, {"Идентификатор соединения", "Локальная сторона", "Удаленная сторона", "Адрес удаленной стороны",
                  "Время установления соединения", "Продолжительность соединения"});
  // The six names follow the order of the six headings above. Nothing compares the two lists, so a
  // column added or moved in one must be changed in the other.
  placeholders(html, "CallStatus",
               {"ConnectionToken", "LocalPartyName", "RemotePartyName", "RemotePartyAddress", "ConnectionStartTime",
                "ConnectionDurationTime"});
  html.close("table").close("form").element("hr");
  endPage(html, process);
  return html.release();
}

std::string rtpTemplate(const PWLibHttpServiceProcess& process) {
  HtmlWriter html;
  beginPage(html, process, "RTP статистика");
  html.open("form").element("hr").open("table", {{"border", "1"}});
  headings(html, {"Идф", "Передано пакетов", "Передано байт", "Получено пакетов", "Получено байт", "Потеряно пакетов",
                  "Опоздавших пакетов", "Пакетов вне последоват.", "Средннее время отправки",
                  "Максим. время отправки", "Миним. время отправки", "Среднее время приема", "Максим. время приема",
                  "Миним. время приема", "Средняя задержка пакетов", "Максим. задержка пакетов", "Размер буфера",
                  "Время кругового обращения"});
  placeholders(html, "RtpStatisticTable",
               {"ConnectionToken", "packetsSent", "octetsSend", "packetsReceived", "octetsReceived", "packetsLost",
                "packetsTooLate", "packetsOutOfOrder", "averageSendTime", "maximumSendTime", "minimumSendTime",
                "averageReceiveTime", "maximumReceiveTime", "minimumReceiveTime", "avgJitter", "maxJitter",
                "jitterBufferSize", "roundTripDelay"});
  html.close("table").close("form").element("hr");
  endPage(html, process);
  return html.release();
}

}  // namespace

// Copies the text from left to right; "from" is the first byte not yet handled. Producer output
// goes straight into the result and is not scanned again, so marks inside it stay unexpanded.
std::string ProcessStatusMacros(const std::string& text, call::StatusProducer* producer) {
  std::string out;
  std::size_t from = 0;
  while (true) {
    const std::size_t start = text.find(kStart, from);
    if (start == std::string::npos) break;
    const std::size_t nameStart = start + kStart.size();
    const std::size_t nameEnd = text.find("-->", nameStart);
    if (nameEnd == std::string::npos) break;
    const std::string name = text.substr(nameStart, nameEnd - nameStart);
    const std::string endMark = std::string(kEnd) + name + "-->";
    // Three is the length of the mark's closing characters. With two characters ahead of a
    // CallStatus mark, start is 2, the name runs from 18 up to 28 and the block begins at 31.
    const std::size_t blockStart = nameEnd + 3;
    const std::size_t end = text.find(endMark, blockStart);
    const BlockMacro* macro = findMacro(name);
    // Only the start mark is passed over, not what follows it, so a known block inside an unknown
    // one is still expanded.
    if (end == std::string::npos || macro == nullptr) {
      out.append(text, from, blockStart - from);
      from = blockStart;
      continue;
    }
    out.append(text, from, start - from);
    const std::string block = text.substr(blockStart, end - blockStart);
    // The producer gets the block without its two marks, and its result replaces block and marks
    // together.
    out += producer != nullptr ? (producer->*(macro->produce))(block) : std::string("ERROR");
    from = end + endMark.size();
  }
  out.append(text, from);
  return out;
}

std::filesystem::path StatusMacroPage::overrideFile = "html/status.html";

StatusMacroPage::StatusMacroPage(std::string url, std::shared_ptr<const Authority> authority, std::string pageTemplate,
                                 StatusProducerSource producer)
    : Resource(std::move(url), std::move(authority)), m_template(std::move(pageTemplate)), m_producer(std::move(producer)) {}

HttpReply StatusMacroPage::OnGET(const HttpRequest&) const {
  // The source is asked at each request, so a replaced endpoint is picked up. It is tested first
  // because calling an empty std::function throws. The returned pointer must stay valid until the
  // expansion ends.
  return HttpReply::Html(ProcessStatusMacros(m_template, m_producer ? m_producer() : nullptr));
}

HttpReply StatusMacroPage::Post(const HttpRequest&, const FormData& data) const {
  std::string fields;
  // Names and values come from the client; escaping them keeps a posted line break from splitting
  // the trace entry.
  for (const auto& [name, value] : data.entries()) fields += fmt::format(" {}={}", traceable(name), traceable(value));
  CTRACE(2, "Main\tClear call POST received{}", fields);
  std::string text = m_template;
  // Opened at every POST, so an edited file counts at once. If it cannot be opened, the page's own
  // template is used; an empty file gives an empty page.
  if (std::ifstream file{overrideFile, std::ios::binary}) {
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
  }
  return HttpReply::Html(ProcessStatusMacros(text, m_producer ? m_producer() : nullptr));
}

CHttpStatusPage::CHttpStatusPage(const PWLibHttpServiceProcess& process, std::shared_ptr<const Authority> authority,
                                 StatusProducerSource producer)
    : StatusMacroPage("Status", std::move(authority), statusTemplate(process), std::move(producer)) {}

CHttpRtpStatisticsPage::CHttpRtpStatisticsPage(const PWLibHttpServiceProcess& process,
                                               std::shared_ptr<const Authority> authority,
                                               StatusProducerSource producer)
    : StatusMacroPage("RtpStatistic", std::move(authority), rtpTemplate(process), std::move(producer)) {}

}  // namespace web
