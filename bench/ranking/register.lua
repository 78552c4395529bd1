-- wrk script of the ranking benchmark: every request a new registration, read from the file
-- that bench_ranking_data wrote (its name in the environment variable TARGETS). Each of wrk's
-- threads takes its own lines, and the warm-up (WRK_PHASE=warmup) others than the measurement,
-- so no two requests are the same registration.

-- The number of wrk's threads (its -t) is in WRK_THREADS: a thread's own script state cannot
-- count the others.

local started = 0
local counter = 0

function setup(thread)
    thread:set("id", started)
    started = started + 1
end

function init(args)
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
    return wrk.format("GET", targets[(counter - 1) % #targets + 1])
end
