// Fixed-size texts: a zero-terminated byte string in a buffer of N bytes that can never
// overflow. Every write that would not fit is cut at N - 1 bytes and says so, so that a
// caller for whom a cut would change meaning (a path) can refuse instead.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace tandrix {

template <std::size_t N>
struct Text {
    static_assert(N >= 1);
    static constexpr std::size_t kCapacity = N - 1;  // characters, without the terminator

    char data[N] = {};

    // Replaces the content; false when the text had to be cut.
    bool Assign(std::string_view text) {
        const std::size_t n = text.size() < kCapacity ? text.size() : kCapacity;
        if (n > 0)
            std::memmove(data, text.data(), n);
        data[n] = '\0';
        return n == text.size();
    }
    // Appends; false when the result had to be cut.
    bool Append(std::string_view text) {
        const std::size_t have = Length();
        // A full text takes nothing more; said first so that the compiler, too, sees that
        // the terminator stays inside the buffer.
        if (have >= kCapacity)
            return text.empty();
        const std::size_t room = kCapacity - have;
        const std::size_t n = text.size() < room ? text.size() : room;
        if (n > 0)
            std::memmove(data + have, text.data(), n);
        data[have + n] = '\0';
        return n == text.size();
    }
    void Clear() { data[0] = '\0'; }

    std::size_t Length() const { return std::strlen(data); }
    bool Empty() const { return data[0] == '\0'; }
    const char* c_str() const { return data; }
    std::string_view View() const { return std::string_view(data, Length()); }
    // Room for GetDlgItemTextA and similar calls that write into the buffer.
    char* Buffer() { return data; }
    static constexpr int Size() { return static_cast<int>(N); }

    Text& operator=(std::string_view text) {
        Assign(text);
        return *this;
    }
    bool operator==(std::string_view text) const { return View() == text; }
};

}  // namespace tandrix
