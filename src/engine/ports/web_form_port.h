// engine/ports/web_form_port.h - The configuration page of the "Parameters" section, to which the
// engine's initialisation adds its fields.
#pragma once

#include <string>

namespace engine {

class WebFormPort {
public:
  virtual ~WebFormPort() = default;

  virtual void AddBooleanField(const std::string& key, const std::string& title, bool value) = 0;
  virtual void AddStringField(const std::string& key, const std::string& title, int width,
                              const std::string& value) = 0;
  virtual void AddIntegerField(const std::string& key, const std::string& title, int minimum, int maximum,
                               int value, const std::string& help) = 0;
};

}  // namespace engine
