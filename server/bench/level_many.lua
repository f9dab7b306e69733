-- The team-level read of many teams in turn: T0 .. T(TEAMS-1), as make_teams.py registers them.
local teams = tonumber(os.getenv("TEAMS") or "1000")
local counter = 0
function setup(thread)
  counter = counter + 1
  thread:set("tid", counter)
end
function init(args) n = tid * 7919 end
function request()
  n = n + 1
  return wrk.format("POST", nil, {["Content-Type"] = "application/x-www-form-urlencoded"},
                    "TeamName=T" .. (n % teams))
end
