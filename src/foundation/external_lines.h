// foundation/external_lines.h - External lines ("ExternalLines" and "ExternalLineControl\<line id>"),
// the subscriber numbers of a line interface's lines, and the loudspeaker-line gateway list.
//
// On a line interface device, line index n covers channels 4n-3 to 4n. Key accessors hold ConfigMutex
// and turn a failure into their default with a level-0 trace line.
#pragma once

#include <string>
#include <vector>

namespace foundation {

/// The numbers the number plan gives for the four channels of line `lineIndex` on `device` at this
/// host, in channel order; channels it does not know are left out.
std::vector<std::string> ExternalLine_GetNuberListOnLiIndex(const std::string& device, int lineIndex);
/// The line index of the local channel a number is reached on, and its device; 0 and "" otherwise.
int ExternalLine_GetLiIdexOnNumber(const std::string& number, std::string& device);
int ExternalLine_GetChannel(const std::string& line);  // "Channel", default 0
/// Writes "Channel" only for a line listed in "ExternalLines"; false otherwise.
bool ExternalLine_SetChannel(const std::string& line, int channel);
/// The non-empty entries of the "GgsGatewayRoute" array, in position order.
std::vector<std::string> ExternalLine_GetGGSGatewayIp();

/// Line type numbers of the "Type" texts.
enum ExternalLineType {
  kLineUndefined = 0,  // "Не определён"
  kLineGgs = 1,        // "ГГС": loudspeaker line
  kLineJex = 2,        // "jex"
  kLineAtsR2 = 3,      // "ATS R2"
  kLineOpen = 4,       // "открытый канал"
  kLineAtsQsig = 5,    // "ATS QSIG"
};

std::vector<std::string> ExternalLine_GetAllowed();                  // keys of "ExternalLines"
std::string ExternalLines_GetDescription(const std::string& line);   // field 0 of its value
std::string ExternalLine_GetControl(const std::string& line);
std::string ExternalLine_GetOutputDevice(const std::string& line);
std::string ExternalLine_GetInputDevice(const std::string& line);
std::string ExternalLine_GetIODevice(const std::string& line);
/// The number of the "Type" text (exact, case-sensitive); 0 for any other text.
int ExternalLine_GetType(const std::string& line);
std::string ExternalLine_GetOutgoingNumber(const std::string& line);
/// The text of a number before its first "@".
std::string ExternalLine_GetIdfOnNumber(const std::string& number);
/// The loudspeaker line on the device and channel of a channel address.
std::string ExternalLine_GetIdfOnExternalAddress(const std::string& address);
/// The first listed line of type 1 whose "Control" is `device` and whose "Channel" is `channel`.
std::string ExternalLine_GetIdfOnGgsChannel(const std::string& device, int channel);
/// Write "State"/"Mode" only for a listed line.
bool ExternalLine_SetState(const std::string& line, int state);
bool ExternalLine_SetMode(const std::string& line, int mode);

}  // namespace foundation
