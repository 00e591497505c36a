// call/endpoint_settings.h - The endpoint's own settings from "EndPointParameters", as its loader last
// applied them (the stack's options live in the stack endpoint).
#pragma once

#include <string>

namespace call {

/// One silence-detection set; dead bands and period in samples of 8000 Hz audio.
struct SilenceDetectParams {
  int mode = 0;  // 0 off, 1 threshold, 2 adaptive
  int threshold = 0;
  int signalDeadband = 80;
  int silenceDeadband = 3200;
  int adaptivePeriod = 4800;
};

struct EndPointSettings {
  int carrierDetectTime = 0;  // ms
  int incomingQueueSize = 3;
  std::string cityGateway, cityGatewayPrefix, atcGateway, atcGatewayPrefix;
  bool autoAnswer = false;
  int terminalHungoffMode = 0;           // 0 by hand, 1 by answering a call, 2 by a new call
  int terminalAutoAnswerOnBusyMode = 0;  // 0 conference, 1 indicate only, 2 hold the caller
  bool silenceOnRadioOperation = false;
  bool simplexCallAsNoAnswer = false;
  bool forwardOnBusy = false;
  unsigned forwardOnNoAnswerTime = 0;  // s, 0: off
  std::string forwardOnNoAnswerNumber;
  int disconnectOnSilenceTimeOut = 0;  // s, 0: never
  int autoHuntingTimeout = 0;          // s
  bool adaptiveSilenceDetection = false;
  int signalDeadbandMs = 10;
  int silenceDeadbandMs = 400;
  SilenceDetectParams lineSilenceDetect;  // ordinary line calls: no key changes it
  SilenceDetectParams ggsSilenceDetect;   // loudspeaker-line channels
  int callIntrusionProtectionLevel = 0;   // 0 low .. 3 full
  bool recordCalls = false;       // per-call recording; no key turns it on
  std::string recordingDirectory;  // where per-call recordings go; no key sets it
  std::string defaultRoomName = "100";
  std::string defaultSoundPlayDevice, defaultSoundRecordDevice;
  std::string soundRadioDocumentizeDevice, soundTelefoneDocumentizeDevice;
  std::string forwardingNumber;  // the operator's forwarding; empty: off
};

}  // namespace call
