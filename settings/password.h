#pragma once
// The password that guards the screen-parameter dialog. It is kept only as a
// salted hash (Argon2id through libsodium) in Config.ini, section "Main", key
// "PasswordHash"; the text itself is never stored, logged or shown. Without
// the key the shipped default applies.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class WorkFolder;

inline constexpr char kDefaultPassword[] = "168";
inline constexpr char kPasswordSection[] = "Main";
inline constexpr char kPasswordKey[] = "PasswordHash";

// An exact comparison of the whole text: no blanks are trimmed.
bool CheckPassword(const WorkFolder& folder, std::string_view typed);

// A salted hash of the text in libsodium's string form; throws
// std::runtime_error when the hash cannot be made (out of memory).
std::string HashPassword(std::string_view password);
bool VerifyPasswordHash(const std::string& hash, std::string_view typed);

// Stores the hash of `password` in Config.ini (written through a temporary
// file, every other line kept).
void StorePassword(const WorkFolder& folder, std::string_view password);

// Asks for one line with the prompt shown; nullopt at the end of the input.
using SecretReader = std::function<std::optional<std::string>(const std::string& prompt)>;

// The core of "--set-password": asks twice, stores the hash when both
// entries agree and are not empty. Messages go to `report`. Returns the
// process exit code: 0 stored, 1 nothing stored.
int RunSetPassword(const WorkFolder& folder, const SecretReader& read,
                   const std::function<void(const std::string&)>& report);

// The command-line form: true when the arguments ask for it.
bool IsSetPasswordCommand(int argc, char** argv);
// Runs it on the terminal: prompts on stderr, reads stdin with echo off.
int RunSetPasswordOnTerminal(const WorkFolder& folder);
