/*
 * Keeps an endpoint's table of audio capabilities, filled from a fixed list of two G.711 entries
 * and searched by format name or payload type. The table's order matters: Reorder sets it, and a
 * search by payload type returns the first hit. A capability in turn makes the codec for one
 * direction of a channel. The table owns its entries on the heap, so pointers from the Find calls
 * survive reordering and growth but not removal.
 */
#include "h323stack/media/h323_capabilities.h"

#include "h323stack/media/rtp_data_frame.h"

#include <algorithm>

namespace h323 {

namespace {

struct Registration {
  const char* name;
  unsigned payloadType;
  H323_G711Codec::Law law;
};

constexpr Registration kSoftwareCodecs[] = {
    {"G.711-ALaw-64k{sw}", RTP_DataFrame::PCMA, H323_G711Codec::ALaw},
    {"G.711-uLaw-64k{sw}", RTP_DataFrame::PCMU, H323_G711Codec::MuLaw},
};

}  // namespace

H323Capability::H323Capability(std::string formatName, unsigned payloadType, H323_G711Codec::Law law)
    : m_formatName(std::move(formatName)), m_payloadType(payloadType), m_law(law) {}

// A count outside 1..256 is ignored and the earlier value stays in force.
void H323Capability::SetTxFramesInPacket(unsigned frames) {
  if (frames >= 1 && frames <= MaxFramesInPacket) m_txFrames = frames;
}

void H323Capability::SetRxFramesInPacket(unsigned frames) {
  if (frames >= 1 && frames <= MaxFramesInPacket) m_rxFrames = frames;
}

std::unique_ptr<H323Codec> H323Capability::CreateCodec(H323Codec::Direction direction) const {
  // Room for the largest packet, 8 * 256 = 2048 samples, whatever frame counts are set.
  const unsigned frameSize = 8 * MaxFramesInPacket;
  if (m_law == H323_G711Codec::ALaw) return std::make_unique<H323_ALawCodec>(direction, false, frameSize);
  return std::make_unique<H323_muLawCodec>(direction, false, frameSize);
}

bool MatchesWildcard(std::string_view text, std::string_view pattern) {
  // Iterative glob with backtracking to the last '*'.
  std::size_t t = 0, p = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // The last '*' takes one more character and matching resumes behind it. With "G.711*{sw}" on
      // "G.711-ALaw-64k{sw}", mark moves from 5 to 14, where '{' matches and the rest follows.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

unsigned H323Capabilities::AddAllCapabilities(unsigned /*descriptor*/, unsigned /*simultaneous*/, std::string_view wildcard) {
  // Audio capabilities form one simultaneous set of one descriptor here, so their numbers are not kept.
  unsigned added = 0;
  for (const auto& r : kSoftwareCodecs) {
    // Names already in the table are skipped, so a repeated call adds nothing and returns 0.
    if (!MatchesWildcard(r.name, wildcard) || FindCapability(r.name)) continue;
    m_table.push_back(std::make_unique<H323Capability>(r.name, r.payloadType, r.law));
    ++added;
  }
  return added;
}

void H323Capabilities::Remove(const std::vector<std::string>& names) {
  std::erase_if(m_table, [&](const auto& cap) {
    return std::find(names.begin(), names.end(), cap->GetFormatName()) != names.end();
  });
}

void H323Capabilities::Reorder(const std::vector<std::string>& names) {
  std::stable_sort(m_table.begin(), m_table.end(), [&](const auto& a, const auto& b) {
    auto rank = [&](const auto& cap) {
      const auto it = std::find(names.begin(), names.end(), cap->GetFormatName());
      // A name not listed ranks as names.size(), behind all listed ones; the stable sort keeps
      // such ties in their old order.
      return static_cast<std::size_t>(it - names.begin());
    };
    return rank(a) < rank(b);
  });
}

H323Capability* H323Capabilities::FindCapability(std::string_view formatName) const {
  for (const auto& cap : m_table)
    if (cap->GetFormatName() == formatName) return cap.get();
  return nullptr;
}

H323Capability* H323Capabilities::FindCapabilityByPayloadType(unsigned payloadType) const {
  for (const auto& cap : m_table)
    if (cap->GetPayloadType() == payloadType) return cap.get();
  return nullptr;
}

}  // namespace h323
