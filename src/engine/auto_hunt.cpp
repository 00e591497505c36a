// engine/auto_hunt.cpp - The running hunt's list and the choice of its next member.
#include "engine/auto_hunt.h"

#include <algorithm>
#include <utility>

namespace engine {

void CAutoHunt::Start(std::vector<std::string> numbers) {
  if (numbers.empty())
    m_Running.reset();
  else
    m_Running = Running{std::move(numbers), 0};
  // Changes even when the list is empty, so a step still queued from an earlier hunt no longer
  // matches.
  ++m_Id;
}

void CAutoHunt::Stop() {
  m_Running.reset();
  ++m_Id;
}

const std::string* CAutoHunt::Current() const { return m_Running ? &m_Running->numbers[m_Running->index] : nullptr; }

const std::string* CAutoHunt::Advance() {
  if (!m_Running) return nullptr;
  // With three members the index runs 0, 1, 2, 0; a list of one gives the same member again.
  if (++m_Running->index >= m_Running->numbers.size()) m_Running->index = 0;
  return Current();
}

bool CAutoHunt::IsCurrentMember(const std::string& number) const {
  if (!m_Running) return false;
  const std::vector<std::string>& numbers = m_Running->numbers;
  // In the list 10, 20, 10 at index 2, the number 10 is found at 0, so the answer is false.
  const auto first = std::find(numbers.begin(), numbers.end(), number);
  return first != numbers.end() && static_cast<std::size_t>(first - numbers.begin()) == m_Running->index;
}

}  // namespace engine
