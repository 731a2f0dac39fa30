#pragma once
// Conversions between Qt strings and the core's UTF-8 strings and paths.

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

namespace pdft {

inline std::string ToUtf8(const QString& AText) { return AText.toStdString(); }
inline QString FromUtf8(std::string_view AText) {
  return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size()));
}
inline std::filesystem::path ToPath(const QString& APath) { return std::filesystem::path(APath.toStdString()); }
inline QString FromPath(const std::filesystem::path& APath) { return QString::fromStdString(APath.string()); }

}  // namespace pdft
