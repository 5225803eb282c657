// A target behind the scripted driver: words at addresses, the supply voltage, the probe's mode
// and the answers of DHCSR, installed as answer rules. Every change installs the whole set again.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "common/hw_constants.h"
#include "tests/support/probe_traffic.h"
#include "tests/support/scripted_driver.h"

class ScriptedTarget {
 public:
  explicit ScriptedTarget(ScriptedDriver &driver) : driver_(driver) { Install(); }

  // The word at address, however a 4-byte read of it is split; nullopt makes it unreadable.
  void Word(std::uint32_t address, std::optional<std::uint32_t> value) {
    words_[address] = value;
    Install();
  }
  void Unreadable(std::uint32_t address) { Word(address, std::nullopt); }
  // The voltage command's answer: a reference of 1000 and w1 (1375 is 3.3 V); nullopt fails it.
  void Volts(std::optional<std::uint32_t> w1) {
    volts_ = w1;
    Install();
  }
  // What the probe reports as its mode: first, then after that for good.
  void Mode(std::uint8_t first, std::uint8_t then) {
    mode_[0] = first;
    mode_[1] = then;
    Install();
  }
  // DHCSR reads answer these in order, the last one for good.
  void Dhcsr(std::vector<std::uint32_t> answers) {
    dhcsr_ = std::move(answers);
    Install();
  }

  void Install() {
    using probe_traffic::AddressPrefix;
    using probe_traffic::Le;
    driver_.ClearAnswers();
    driver_.Answer({0xF5}, 1, {mode_[0], 0}, 1);
    driver_.Answer({0xF5}, 1, {mode_[1], 0}, -1);
    for (std::size_t i = 0; i < dhcsr_.size(); ++i) {
      driver_.Answer(AddressPrefix(0xF2, 0x36, HW_DHCSR), 1, probe_traffic::ValueAnswer(dhcsr_[i]),
                     i + 1 == dhcsr_.size() ? -1 : 1);
    }
    for (const auto &[address, value] : words_) {
      if (!value) {
        driver_.Answer(AddressPrefix(0xF2, address % 4 == 0 ? 0x07 : 0x0C, address), 0, {}, -1);
      } else if (address % 4 == 0) {
        driver_.Answer(AddressPrefix(0xF2, 0x07, address), 1, Le(*value), -1);
      } else {
        driver_.Answer(AddressPrefix(0xF2, 0x0C, address), 1, Le(*value, 2), -1);
        driver_.Answer(AddressPrefix(0xF2, 0x0C, address + 2), 1, Le(*value >> 16, 2), -1);
      }
    }
    if (volts_) {
      std::vector<std::uint8_t> answer = Le(1000);
      for (std::uint8_t b : Le(*volts_)) answer.push_back(b);
      driver_.Answer({0xF7}, 1, answer, -1);
    } else {
      driver_.Answer({0xF7}, 0, {}, -1);
    }
  }

 private:
  ScriptedDriver &driver_;
  std::map<std::uint32_t, std::optional<std::uint32_t>> words_;
  std::optional<std::uint32_t> volts_ = 1375;
  std::uint8_t mode_[2] = {1, 1};
  std::vector<std::uint32_t> dhcsr_ = {HW_DHCSR_S_HALT | HW_DHCSR_C_DEBUGEN};
};
