// Where the program keeps its settings, and the making of that folder.
#include "session/app_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/temp_folder.h"

namespace {

// Sets HOME for one test and puts it back.
class HomeOverride {
 public:
  explicit HomeOverride(const char *value) {
    if (const char *old = getenv("HOME")) old_ = old;
    if (value) {
      setenv("HOME", value, 1);
    } else {
      unsetenv("HOME");
    }
  }
  ~HomeOverride() {
    if (old_) {
      setenv("HOME", old_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(AppPaths, SettingsUnderTheHomeFolder) {
  TempFolder home;
  {
    const HomeOverride set(home.Path().c_str());
    EXPECT_EQ(UserSettingsFolder(), home.Path() / "Quarvex" / "Dravil");
    const AppPaths paths = AppPaths::ForRunningProgram();
    EXPECT_EQ(paths.SettingsFile(), home.Path() / "Quarvex" / "Dravil" / "Settings.ini");
    EXPECT_EQ(paths.LogFile(), home.Path() / "Quarvex" / "Dravil" / "Log.txt");
    ASSERT_TRUE(CreateSettingsFolder(UserSettingsFolder()));
    EXPECT_TRUE(std::filesystem::is_directory(home.Path() / "Quarvex" / "Dravil"));
    EXPECT_TRUE(CreateSettingsFolder(UserSettingsFolder()));  // already there
  }
  {
    const HomeOverride unset(nullptr);
    EXPECT_EQ(UserSettingsFolder(), std::filesystem::current_path() / "Quarvex" / "Dravil");
  }
  {
    const HomeOverride empty("");
    EXPECT_EQ(UserSettingsFolder(), std::filesystem::current_path() / "Quarvex" / "Dravil");
  }
  std::ofstream(home / "file") << "not a folder";
  {
    const HomeOverride file((home / "file").c_str());
    EXPECT_FALSE(CreateSettingsFolder(UserSettingsFolder()));
  }
  {
    const HomeOverride missing((home / "gone").c_str());
    EXPECT_FALSE(CreateSettingsFolder(UserSettingsFolder()));
    EXPECT_FALSE(std::filesystem::exists(home / "gone"));
  }
}

}  // namespace
