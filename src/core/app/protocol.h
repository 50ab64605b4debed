// A printer's command language. The number is what the model lists and the
// printer's own language query use; the query answers one byte, so a value
// outside the named ones may occur and is kept as it is (the dispatcher then
// uses the TSPL library, like for every language but ESC/POS and CPCL).
#pragma once

namespace vexa::app {

enum Protocol : int { kEsc = 0, kTspl = 1, kStar = 2, kCpcl = 3, kZpl = 4, kEpl = 5 };

inline Protocol protocolOfNumber(int number) {
    return static_cast<Protocol>(number);
}

}  // namespace vexa::app
