// SPDX-License-Identifier: MIT
#include "base/QuestionDraws.h"

int drawBelow(std::uint32_t draw, int n) {
    if (n <= 0)
        return 0;
    return static_cast<int>((draw & 0x7FFFFFFFu) % static_cast<std::uint32_t>(n));
}

Question QuestionDraws::next(int gameKind) {
    Question q;
    q.word = drawBelow(generator_(), gameKind);
    q.colour = drawBelow(generator_(), gameKind);
    return q;
}
