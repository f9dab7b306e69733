#pragma once
#include <string>

namespace hunt {

// Stored form: "pbkdf2-sha256$ITERATIONS$SALT_HEX$HASH_HEX".
std::string HashPassword(const std::string& password, int iterations);
bool VerifyPassword(const std::string& password, const std::string& stored);
// Spends the same work as a verification, so unknown accounts answer as slowly.
void BurnPasswordWork(const std::string& password, int iterations);

}  // namespace hunt
