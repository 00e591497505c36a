// web/trace_pages.cpp - Trace parameters and gateway route pages.
#include "web/trace_pages.h"

#include "platform/config_store.h"
#include "web/basic_fields.h"
#include "web/config_page.h"

namespace web {

bool BuildTraceParametersPage(platform::Config& traceConfig, CMyConfigPage& page, const TraceSettingsActions& actions) {
  page.AddField<TextField>("TraceFile", "Путь к лог-файлу:", 80, traceConfig.getString("TraceFile"));
  page.AddField<BooleanField>("TraceEnable", "Включить трассировку", traceConfig.getBoolean("TraceEnable", false));

  // The detail fields are offered only while tracing is on; they appear after the next set-up.
  if (traceConfig.getBoolean("TraceEnable", false)) {
    page.AddField<IntegerField>("TraceLevel", "Уровень детализации трассировки", 1, 6,
                                traceConfig.getInteger("TraceLevel", 5),
                                "1=Fatal only, 2=Errors, 3=Warnings, 4=Info, 5=Debug");
    const struct {
      const char* key;
      const char* title;
    } options[] = {
        {"TraceBlocks", "Трассировка блоков"},
        {"TraceThreads", "Трассировка потоков"},
        {"TraceThreadAddresss", "Трассировка адресов потоков"},
        {"TraceLevelDisplay", "Трассировка уровня детализации"},
        {"TraceFileAndLine", "Трассировка номеров строк"},
    };
    for (const auto& option : options)
      page.AddField<BooleanField>(option.key, option.title, traceConfig.getBoolean(option.key, false));
  }

  if (actions.deleteExpiredLogFiles) actions.deleteExpiredLogFiles();
  return actions.initTrace ? actions.initTrace(traceConfig) : true;
}

bool BuildGgsGatewayRoutePage(platform::Config& gatewayConfig, CMyConfigPage& page) {
  // Each entry is one gateway's address; the entries' own caption goes beside the list.
  page.AddField<ArrayField>(gatewayConfig.section(), "Маршруты", 25, "IP адрес ГГС шлюза");
  return true;
}

}  // namespace web
