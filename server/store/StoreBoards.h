// SPDX-License-Identifier: MIT
#pragma once
// A board's rows as a session reads them: a page from the top or from a row's position, and a
// name's row with its neighbours, each row with its rank.

#include "server/store/Periods.h"
#include "server/store/StoreJob.h"
#include "server/store/StoreRegistrations.h"

#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A row's place in the list's order: higher scores first, then earlier registrations.
struct BoardPosition {
    std::int32_t score = 0;
    std::int64_t id = 0;
};

struct BoardRow {
    std::int64_t rank = 0; // names with a higher best score, plus one
    std::int64_t id = 0;
    std::string name, url, speed;
    std::int32_t score = 0, success = 0, failer = 0;
    std::int64_t registeredAt = 0;
    Verification verification = Verification::None;
    std::optional<double> interferenceMs; // a verified game's, when it had enough answers
};

// A registration's `verified` column as read.
Verification verificationOf(const QVariant& stored);

class StoreBoards : public StoreJob {
public:
    using StoreJob::StoreJob;

    // The board's rows in the list's order, at most `limit`: from the top, or from just after
    // the row at `after`, less the first `skip`. The database reads through the board's index
    // `skip` + `limit` rows at most, however deep the page lies.
    std::vector<BoardRow> board(int mode, BoardKey board, std::int64_t skip, int limit,
                                std::optional<BoardPosition> after = std::nullopt);
    // A name's row on a board with up to `each` rows on either side, in the list's order, and
    // where the name's own is among them; empty when the name is not on the board.
    struct AroundRows {
        std::vector<BoardRow> rows;
        std::size_t own = 0;
    };
    std::optional<AroundRows> around(int mode, BoardKey board, const std::string& name, int each);
    // The number of names on a board (counted row by row: for tests and tools).
    std::int64_t boardSize(int mode, BoardKey board);

private:
    void rankRows(std::vector<BoardRow>& rows, int mode, BoardKey board, std::int32_t anchor,
                  std::int64_t aboveAnchor);
};
