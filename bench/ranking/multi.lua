-- SPDX-License-Identifier: MIT
-- wrk script of the ranking benchmarks. With PORTS set ("8081 8082"), wrk's threads spread over
-- the server processes on those ports, thread i on the i-th port, round and round; else all go
-- to wrk's URL. With TARGETS set, every request is a new registration read from the file that
-- bench_ranking_data wrote: each of wrk's threads (their number in WRK_THREADS) takes its own
-- lines, and the warm-up (WRK_PHASE=warmup) others than the measurement, so no two requests are
-- the same registration. Without it, every request is the path in wrk's URL. Each request names
-- a client address of its own in X-Forwarded-For, as players behind a proxy would, for servers
-- that trust 127.0.0.1 as their proxy (bench/ranking/scale): the limits per address then count
-- a row per address, not one row that every registration would wait on. A server that trusts no
-- proxy ignores the header.
-- With GAMES set (a file of bench_ranking_data games), each game is two requests: the upload of
-- its answers (POST /api/v1/games), and its registration a little later, after the uploads of 32
-- more games, so that its upload is surely in.

local started = 0
local counter = 0
local ports = {}
for p in string.gmatch(os.getenv("PORTS") or "", "%d+") do
    table.insert(ports, p)
end

function setup(thread)
    thread:set("id", started)
    if #ports > 0 then
        local port = ports[started % #ports + 1]
        thread.addr = wrk.lookup("127.0.0.1", port)[1]
    end
    started = started + 1
end

local lag = 32

-- The bytes that two hexadecimal digits each stand for.
local function unhex(text)
    return (text:gsub("..", function(pair)
        return string.char(tonumber(pair, 16))
    end))
end

function init(args)
    targets = nil
    games = nil
    if os.getenv("GAMES") ~= nil then
        games = {}
        local threads = tonumber(os.getenv("WRK_THREADS"))
        local share = id
        if os.getenv("WRK_PHASE") ~= "warmup" then
            share = share + threads
        end
        local n = 0
        for line in io.lines(os.getenv("GAMES")) do
            if n % (2 * threads) == share then
                local target, hex = line:match("^([^\t]+)\t(%x+)$")
                table.insert(games, { target = target, body = unhex(hex) })
            end
            n = n + 1
        end
        return
    end
    if os.getenv("TARGETS") == nil then
        return
    end
    targets = {}
    local threads = tonumber(os.getenv("WRK_THREADS"))
    local n = 0
    local share = id
    if os.getenv("WRK_PHASE") ~= "warmup" then
        share = share + threads
    end
    for line in io.lines(os.getenv("TARGETS")) do
        if n % (2 * threads) == share then
            table.insert(targets, line)
        end
        n = n + 1
    end
end

function request()
    counter = counter + 1
    local headers = {}
    headers["X-Forwarded-For"] = string.format("10.%d.%d.%d", id, math.floor(counter / 256) % 256,
        counter % 256)
    if games ~= nil then
        local step = math.floor((counter - 1) / 2)
        if counter % 2 == 1 then
            headers["Content-Type"] = "application/octet-stream"
            return wrk.format("POST", "/api/v1/games", headers, games[step % #games + 1].body)
        end
        return wrk.format("GET", games[(step - lag) % #games + 1].target, headers)
    end
    if targets == nil then
        return wrk.format("GET", nil, headers)
    end
    return wrk.format("GET", targets[(counter - 1) % #targets + 1], headers)
end
