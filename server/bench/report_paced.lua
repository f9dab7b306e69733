-- Accepted level reports at a steady pace: one connection, one report each PACE ms, teams in turn.
local pace = tonumber(os.getenv("PACE") or "10")
function init(args)
  n = 0
  cookies = {}
  for line in io.lines(os.getenv("BENCH_COOKIES")) do cookies[#cookies + 1] = line end
end
function delay() return pace end
function request()
  local team = n % #cookies
  local level = 3 + math.floor(n / #cookies)
  n = n + 1
  return wrk.format("POST", nil, {["Content-Type"] = "application/x-www-form-urlencoded",
                                   ["Cookie"] = cookies[team + 1]},
                    "Current_level=" .. level .. "&Name=T" .. team)
end
