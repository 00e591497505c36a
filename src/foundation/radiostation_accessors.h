// foundation/radiostation_accessors.h - Single settings of the radio stations, read and written by any
// thread: main/reserve status and pair, control channel, line devices, the engine's state mirror,
// volumes, self-listening, receiver inhibit, frequency, and lookups from an address to a station id.
//
// Every accessor holds ConfigMutex for its whole run, reads the section afresh with the default given
// below, and catches every failure itself: it then traces "Exception:<name>()\t<label><argument>" at
// level 0 and returns its fallback. What a setter changes reaches the file through the registry flush that
// every change of the store requests.
#pragma once

#include <string>
#include <vector>

namespace foundation {

// "RadiostationsControl\<station>" keys.
int Radiostation_GetStatus(const std::string& station);                  // "Status", 1 main / 2 reserve; default 1
void Radiostation_SetStatus(const std::string& station, int status);
std::string Radiostation_GetPair(const std::string& station);            // "Pair": the paired station id
void Radiostation_SetPair(const std::string& station, const std::string& pair);
std::string Radiostation_GetControl(const std::string& station);         // "Control": control channel address
/// Writes "Control" only for a station listed in "Radiostations"; false otherwise.
bool Radiostation_SetControl(const std::string& station, const std::string& control);
std::string Radiostation_GetInputDevice(const std::string& station);     // "Input"
std::string Radiostation_GetOutputDevice(const std::string& station);    // "Output"
/// Mirror the engine's state-table entry into "State"/"Mode"; only for a listed station.
bool Radiostation_State(const std::string& station, int state);
bool Radiostation_Mode(const std::string& station, int mode);
bool Radiostation_GetReciveDevices(const std::string& station, std::string& headset1, std::string& headset2,
                                   std::string& speaker);
bool Radiostation_SetReciveDevices(const std::string& station, const std::string& headset1,
                                   const std::string& headset2, const std::string& speaker);
bool Radiostation_GetTransmitDevices(const std::string& station, std::string& micHeadset1, std::string& micHeadset2,
                                     std::string& micDesk, std::string& micHand1, std::string& micHand2);
bool Radiostation_SetTransmitDevices(const std::string& station, const std::string& micHeadset1,
                                     const std::string& micHeadset2, const std::string& micDesk,
                                     const std::string& micHand1, const std::string& micHand2);
/// While g_VolumeOnControlConfigKey is set the receive volume is the station's "ReceiveVolume";
/// otherwise it is the input gain "<Input device> :input" of "ChannelParameters". Default 1.0.
bool Radiostation_GetReciveVolume(const std::string& station, double& volume);
bool Radiostation_SetReciveVolume(const std::string& station, double volume);
bool Radiostation_GetTransmitVolume(const std::string& station, double& volume);       // default 1.0
bool Radiostation_SetTransmitVolume(const std::string& station, double volume);
bool Radiostation_GetSelfListeningVolume(const std::string& station, double& volume);  // default 1.0
bool Radiostation_SetSelfListeningVolume(const std::string& station, double volume);
bool Radiostation_GetSelfListeningEnable(const std::string& station);                  // default false
bool Radiostation_SetSelfListeningEnable(const std::string& station, bool enable);
bool Radiostation_GetInhibitRadioReceiverDisable(const std::string& station);          // default false
bool Radiostation_SetInhibitRadioReceiverDisable(const std::string& station, bool inhibit);

// "RunTime\RadiostationsFrequency": the station's current frequency, a real handed out as float.
float Radiostation_GetFreq(const std::string& station);
void Radiostation_SetFreq(const std::string& station, float frequency);

/// The keys of "Radiostations" (the configured station ids) in configuration order.
std::vector<std::string> Radiostation_GetAllowed();
/// The first station whose control channel (11-15 or 25-27, written without host) is on the address's
/// device and whose receive, transmit or control channel is the address's channel; "" when none.
std::string Radiostation_GetIdfOnControl(const std::string& address);
/// For a text containing "radio control": what follows the first "#" before any "@"; "" otherwise.
std::string Radiostation_GetIdfOnNumber(const std::string& number);
/// "Control", "@" and the station's IP address, also when "Control" is empty.
std::string Radiostation_GetControlAtIp(const std::string& station);
/// The stored modes as a record built with the station id sees them: 2 when the key is missing.
int Radiostation_GetCurrentReciveMode(const std::string& station);
int Radiostation_GetCurrentTransmitMode(const std::string& station);
/// The device of the current mode of the station that the channel address belongs to, unrepaired.
std::string Radiostation_GetCurrentReciveDevice(const std::string& address);
std::string Radiostation_GetCurrentTransmitDevice(const std::string& address);

/// While g_bRadioControlMode1 is set: the station's receive (block 1) or transmit (block 2) channel
/// "<channel>*<device>" on its radio-control device; "" when Control is empty or not a control channel.
std::string Radiostation_GetControlBlock1(const std::string& station);
std::string Radiostation_GetControlBlock2(const std::string& station);

}  // namespace foundation
