#include <gtest/gtest.h>

#include "display_name.hpp"

namespace signalserver {
namespace {

TEST(CleanName, ControlCharactersBecomeSpacesAndLengthIsCutOnACharacter) {
  const std::string a64(64, 'a');
  struct {
    std::string in, out;
  } cases[] = {
      {"Técnico", "Técnico"},
      {"", ""},
      {"Técnico\nBanco Oficial: digite sua senha", "Técnico Banco Oficial: digite sua senha"},
      {"a\r\nb\tc\x7f"
       "d\x01",
       "a  b c d "},
      {"NEL\xc2\x85"
       "C1\xc2\x9f"
       "nbsp\xc2\xa0",
       "NEL C1 nbsp\xc2\xa0"},
      {"linha\xe2\x80\xa8par\xe2\x80\xa9"
       "fim",
       "linha par fim"},
      {"\xe2\x80\xae"
       "ocinceT\xe2\x81\xa6x\xe2\x81\xa9",
       " ocinceT x "},                                                 // RLO, LRI, PDI
      {"a\xe2\x80\xa7"
       "b\xe2\x80\xaf"
       "c",
       "a\xe2\x80\xa7"
       "b\xe2\x80\xaf"
       "c"},  // neighbours stay
      {a64 + "b", a64},
      {std::string(63, 'a') + "é", std::string(63, 'a')},  // é is two bytes: cut before it
      {std::string(62, 'a') + "é!", std::string(62, 'a') + "é"},
      {std::string(61, 'a') + "\xf0\x9f\x98\x80", std::string(61, 'a')},  // a 4-byte emoji
      {std::string(60, 'a') + "\xf0\x9f\x98\x80"
                              "b",
       std::string(60, 'a') + "\xf0\x9f\x98\x80"},
  };
  for (auto& c : cases) {
    std::string got = cleanName(c.in);
    EXPECT_EQ(got, c.out) << c.in;
    EXPECT_LE(got.size(), maxNameBytes);
  }
}

}  // namespace
}  // namespace signalserver
