// web/status_pages.h - The read-only pages "Status" and "RtpStatistic": the terminal's established calls
// and the RTP figures of each.
//
// Each page is a fixed template built when the page is made; its live parts are block macros
// ("<!--#macrostart CallStatus-->" ... "<!--#macroend CallStatus-->") that the endpoint expands on every
// request, one filled copy of the block per call. Without an endpoint each block reads "ERROR". The
// macros are applied only to the page's own template or to the operator's "html/status.html", never to
// text a client sent.
#pragma once

#include "web/resource.h"

#include <filesystem>
#include <functional>
#include <string>

namespace call {
class StatusProducer;
}

namespace web {

class PWLibHttpServiceProcess;

/// The endpoint of the moment; null while the terminal has none. Called on the HTTP threads.
using StatusProducerSource = std::function<call::StatusProducer*()>;

/// Replaces each "ConnectionCount", "CallStatus" and "RtpStatisticTable" block of `text` by what the
/// producer makes of it ("ERROR" without a producer). Other blocks and unmatched marks stay as written.
std::string ProcessStatusMacros(const std::string& text, call::StatusProducer* producer);

/// The common part of both pages: the template, its expansion on GET, and the POST that answers with
/// "html/status.html" (relative to the working directory) when that file exists.
class StatusMacroPage : public Resource {
public:
  StatusMacroPage(std::string url, std::shared_ptr<const Authority> authority, std::string pageTemplate,
                  StatusProducerSource producer);

  const std::string& pageTemplate() const { return m_template; }
  HttpReply OnGET(const HttpRequest& request) const override;
  /// Traces the posted fields and answers with the expanded override file or template; changes nothing.
  HttpReply Post(const HttpRequest& request, const FormData& data) const override;

  /// Where the POST looks for its override file; tests point it elsewhere.
  static std::filesystem::path overrideFile;

private:
  std::string m_template;
  StatusProducerSource m_producer;
};

class CHttpStatusPage final : public StatusMacroPage {
public:
  CHttpStatusPage(const PWLibHttpServiceProcess& process, std::shared_ptr<const Authority> authority,
                  StatusProducerSource producer);
};

class CHttpRtpStatisticsPage final : public StatusMacroPage {
public:
  CHttpRtpStatisticsPage(const PWLibHttpServiceProcess& process, std::shared_ptr<const Authority> authority,
                         StatusProducerSource producer);
};

}  // namespace web
