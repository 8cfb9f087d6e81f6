// A fresh folder under the system's temporary directory, removed with
// everything in it when the object goes.
#pragma once

#include <filesystem>
#include <random>
#include <set>
#include <string>

class CTempFolder {
 public:
  CTempFolder() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
      path = base / ("vqresample-test-" + std::to_string(random()));
      if (std::filesystem::create_directory(path)) break;
    }
  }
  ~CTempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  CTempFolder(const CTempFolder&) = delete;
  CTempFolder& operator=(const CTempFolder&) = delete;

  std::string operator/(const std::string& name) const { return (path / name).string(); }
  const std::filesystem::path& Path() const { return path; }

  // Names of everything in the folder, hidden files included.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path))
      names.insert(e.path().filename().string());
    return names;
  }

 private:
  std::filesystem::path path;
};
