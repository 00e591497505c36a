// The settings loaders' field calls become fields of a page that store under the keys the loaders read.
#include "platform/config_store.h"
#include "h323stack/h323_endpoint.h"
#include "web/authority.h"
#include "web/page_field_adapter.h"
#include "web/service_process.h"

#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;

// Two adapters feed one page: the composite, radio group and array go through PageFieldAdapter,
// and PortParity through WebFormAdapter. The fields are all added before BuildHTML, and the form
// is posted only after it.
TEST(PageFieldAdapter, LoaderFieldsStoreUnderTheKeysTheLoadersRead) {
  platform::ConfigStore store;
  web::PWLibHttpServiceProcess process(store);
  web::CMyConfigPage page(process, "EndPointParameters", web::Authority::Open());
  web::PageFieldAdapter sink(page);
  sink.AddTextField("", "Доступные аудио кодеки:", 0, "");
  sink.BeginComposite("G.711-ALaw-64k", "G.711-ALaw-64k");
  sink.AddCheckBox("Enabled", "Включить/выключить", true);
  sink.AddIntegerField("Frame", "(фреймов)", 1, 100, 10, "фреймов");
  sink.EndComposite();
  sink.AddRadioGroup("Mode", "Режим", {"0", "1"}, {"выкл", "вкл"}, 0);
  sink.AddTextArray("Terminal Listeners", "Interface", "Используемые интерфейсы", 20, h323::IsListenerAddress);
  web::WebFormAdapter parameters(page);
  parameters.AddIntegerField("PortParity", "Четность:", 0, 5, 0, "0 - DefaultParity");
  web::HtmlWriter html;
  page.BuildHTML(html);

  // Post and OnGET are called directly with this one request, so no listener has to run.
  const web::HttpRequest request{"POST", "/EndPointParameters", "127.0.0.1", {}, {}};
  // In the encoded names + is a space, %5C a backslash and %3A a colon. The backslash parts
  // section from key, so "Terminal Listeners\Interface 1" lands in section "Terminal Listeners"
  // under "Interface 1", outside the page's own section.
  const auto reply = page.Post(request, web::FormData::Parse("G.711-ALaw-64k+Enabled=FALSE&G.711-ALaw-64k+Frame=20"
                                                             "&Mode=1&Terminal+Listeners%5CInterface+Array+Size=0"
                                                             "&Terminal+Listeners%5CInterface+1=0.0.0.0%3A1720"
                                                             "&PortParity=2"));
  // Enabled is read with a default of true, so only a stored FALSE passes. The array was posted
  // with size 0 plus a filled row 1, and the stored size becomes 1. The heading field has an empty
  // name and must leave no key behind.
  EXPECT_THAT(reply.body, HasSubstr("Новая конфигурация установлена"));
  EXPECT_FALSE(store.getBoolean("EndPointParameters", "G.711-ALaw-64k Enabled", true));
  EXPECT_EQ(store.getInteger("EndPointParameters", "G.711-ALaw-64k Frame"), 20);
  EXPECT_EQ(store.getString("EndPointParameters", "Mode"), "1");
  EXPECT_EQ(store.getInteger("Terminal Listeners", "Interface Array Size"), 1);
  EXPECT_EQ(store.getString("Terminal Listeners", "Interface 1"), "0.0.0.0:1720");
  EXPECT_EQ(store.getInteger("EndPointParameters", "PortParity"), 2);
  EXPECT_FALSE(store.hasKey("EndPointParameters", ""));

  // Rendering after the post shows the stored choice: Mode 1 is checked although the field's
  // default is 0.
  const auto shown = page.OnGET(request);
  EXPECT_THAT(shown.body, HasSubstr("<td align=\"right\">Доступные аудио кодеки:</td><td align=\"left\"></td>"));
  EXPECT_THAT(shown.body, HasSubstr("name=\"Mode\" value=\"1\" checked=\"checked\">&nbsp;вкл"));
  EXPECT_THAT(shown.body, HasSubstr("<td>0 - DefaultParity</td>"));
}

}  // namespace
