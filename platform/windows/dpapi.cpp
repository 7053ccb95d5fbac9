/*
 * Encrypts and decrypts byte strings with DPAPI for the current user. Both directions lend the
 * input to Windows without copying it, and takeBlob then copies the result out of the buffer
 * Windows allocated.
 */
#include "platform/windows/dpapi.h"

// clang-format off
// dpapi.h needs the declarations of windows.h before it.
#include <windows.h>
#include <dpapi.h>
// clang-format on

#include <stdexcept>

namespace corvane::windows {

namespace {

// The blob only borrows the bytes, so they must outlive it. The const_cast is there because
// DATA_BLOB has no const pointer; the calls only read their input.
DATA_BLOB blobOf(std::string_view bytes) {
    DATA_BLOB blob;
    blob.cbData = static_cast<DWORD>(bytes.size());
    blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
    return blob;
}

std::string takeBlob(DATA_BLOB& blob) {
    std::string bytes(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
    // Wiped before it is freed, because after decryption this buffer holds the plain secret.
    SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return bytes;
}

} // namespace

std::string protectForCurrentUser(std::string_view plain) {
    DATA_BLOB in = blobOf(plain);
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"Corvane", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out))
        throw std::runtime_error("Windows could not protect the secret");
    return takeBlob(out);
}

std::string unprotectForCurrentUser(std::string_view sealed) {
    DATA_BLOB in = blobOf(sealed);
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        throw std::runtime_error("Windows could not open the protected secret");
    return takeBlob(out);
}

} // namespace corvane::windows
