// Read before every source of the browser build: fills in what its C++ library (older than the
// desktop's) lacks and the compiler provides.
#pragma once
// The browser's OpenAL headers name no calling convention for the functions of extensions.
#ifndef ALC_APIENTRY
#define ALC_APIENTRY
#endif
#ifdef __cplusplus
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <type_traits>
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace std {
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}

// Floating-point to_chars in its shortest form (the fewest digits that read back as the same
// value); the library has only the integer overloads.
namespace zel_web_compat {
template <class F>
to_chars_result shortest(char* first, char* last, F value) {
    char buf[64];
    int n = 0;
    for (int digits = 1; digits <= 17; ++digits) {
        n = std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(value));
        if (static_cast<F>(std::strtod(buf, nullptr)) == value) break;
    }
    if (n < 0 || n > last - first) return {last, errc::value_too_large};
    for (int i = 0; i < n; ++i) first[i] = buf[i];
    return {first + n, errc{}};
}
}  // namespace zel_web_compat
inline to_chars_result to_chars(char* first, char* last, float value) {
    return zel_web_compat::shortest(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, double value) {
    return zel_web_compat::shortest(first, last, value);
}
}  // namespace std
#endif
#endif
