-- SPDX-License-Identifier: MIT
-- wrk script of bench/ranking/players: every request is the page of another of the benchmark's
-- players ("player0" to "player<PLAYERS - 1>", as bench_ranking_data names them), so that the
-- pages are made afresh rather than served from the cache. Each of wrk's threads starts at a
-- place of its own.

local started = 0

function setup(thread)
    thread:set("id", started)
    started = started + 1
end

function init(args)
    players = tonumber(os.getenv("PLAYERS") or "20000")
    next_player = (id * 7919) % players
end

function request()
    next_player = (next_player + 1) % players
    return wrk.format("GET", "/soft/zmr/player?name=player" .. next_player .. "&mode=4")
end
