#include "platform/CodePage.h"

#include <cerrno>
#include <iconv.h>

namespace {

// One conversion descriptor per call: iconv_t keeps shift state and must not
// be shared between threads.
class TConverter {
public:
    TConverter(const char* to, const char* from) : FHandle(::iconv_open(to, from)) {}
    ~TConverter() {
        if (Valid()) {
            ::iconv_close(FHandle);
        }
    }
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;

    bool Valid() const { return FHandle != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of [in, in + inLeft) as possible, appending to `out`.
    // Returns 0 when everything was converted, otherwise the errno that
    // stopped it (EILSEQ, EINVAL), with in / inLeft at the offending byte.
    int Convert(char*& in, std::size_t& inLeft, std::string& out) {
        char chunk[256];
        while (inLeft > 0) {
            char* outPtr = chunk;
            std::size_t outLeft = sizeof chunk;
            const std::size_t r = ::iconv(FHandle, &in, &inLeft, &outPtr, &outLeft);
            out.append(chunk, static_cast<std::size_t>(outPtr - chunk));
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
                return errno;
            }
        }
        return 0;
    }

private:
    iconv_t FHandle;
};

} // namespace

std::optional<std::string> Utf8ToCp1251(std::string_view utf8) {
    TConverter converter("CP1251", "UTF-8");
    if (!converter.Valid()) {
        return std::nullopt;
    }
    std::string input(utf8);
    char* in = input.data();
    std::size_t inLeft = input.size();
    std::string out;
    out.reserve(input.size());
    // Without //TRANSLIT or //IGNORE, iconv stops on a character that has no
    // Windows-1251 form and on malformed or truncated UTF-8: both refuse.
    if (converter.Convert(in, inLeft, out) != 0) {
        return std::nullopt;
    }
    return out;
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
    static constexpr char Replacement[] = "\xEF\xBF\xBD"; // U+FFFD
    TConverter converter("UTF-8", "CP1251");
    std::string out;
    if (!converter.Valid()) {
        return out;
    }
    std::string input(cp1251);
    char* in = input.data();
    std::size_t inLeft = input.size();
    out.reserve(input.size() * 2);
    // The only byte without a character (0x98) becomes U+FFFD and the
    // conversion goes on behind it.
    while (converter.Convert(in, inLeft, out) != 0) {
        out.append(Replacement);
        ++in;
        --inLeft;
    }
    return out;
}
