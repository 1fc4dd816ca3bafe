#pragma once

#include <wx/string.h>

#include <sys/types.h>

#include <string>

namespace KorvaneSsl {

// The protocol's limit for byte arrays, and so for any file the user picks to send.
constexpr std::size_t kMaxChosenFileSize = 1024 * 1024;

// The whole content of a file the user chose; false for anything but a regular file of at most
// kMaxChosenFileSize bytes (the file dialog lets a user pick a FIFO or a device), bytes then unchanged.
bool ReadChosenFile(const wxString& path, std::string& bytes);

// Written whole with exactly that mode (an existing file is replaced, never left half-written); false on
// failure, the old file then as it was.
bool WriteChosenFile(const wxString& path, const std::string& bytes, mode_t mode);

constexpr mode_t kSecretFileMode = 0600;
constexpr mode_t kPublicFileMode = 0644;

// "Could not open %s." and "Could not open "%s" to save." with the path, into the toolkit's error log.
void LogCouldNotOpen(const wxString& path);
void LogCouldNotSave(const wxString& path);

} // namespace KorvaneSsl
