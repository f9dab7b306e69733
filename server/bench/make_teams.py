#!/usr/bin/env python3
"""Setup of the insertLevelData load run, in three steps:

  make_teams.py register PORT N [SIZE]     registers teams T0..T(N-1) of SIZE players, 2 by
                                           default (registration window); player k of team i
                                           has the phone 9(7-k) and i in 8 digits
  make_teams.py passwords DB [ITER] [all]  gives the captains (all: every player) the password
                                           "bench-pass", derived with ITER PBKDF2 iterations
                                           (1000 by default) (server stopped)
  make_teams.py sessions PORT N OUT  signs every captain in and writes one session cookie a line
"""
import hashlib, http.client, os, sqlite3, sys, urllib.parse

PASSWORD = "bench-pass"


def post(c, endpoint, fields):
    c.request("POST", "/zindra2_0_Vivaza/public/api/" + endpoint, urllib.parse.urlencode(fields),
              {"Content-Type": "application/x-www-form-urlencoded"})
    r = c.getresponse()
    r.read()
    return r


def register(port, count, size=2):
    c = http.client.HTTPConnection("127.0.0.1", port)
    ok = 0
    for i in range(count):
        f = {"TeamName": f"T{i}", "pCount": str(size)}
        for k in range(1, 6):
            f[f"p{k}Name"] = "ABCDE"[k - 1] if k <= size else "NA"
            f[f"p{k}Phone"] = f"9{8 - k}{i:08d}" if k <= size else "NA"
        ok += post(c, "createAppProfTeamUnity", f).status == 200
    print("teams created", ok)
    if ok < count:
        # A run on fewer teams than it says would report figures of another load.
        sys.exit(f"make_teams: only {ok} of {count} teams registered (a service seeded this way runs "
                 "with --rate-limit 0 --registrations-per-address 0 --checks-per-address 0)")


def passwords(db, iterations=1000, who="captains"):
    # The service's stored form: pbkdf2-sha256$iterations$salt$hash, hex. One derivation here;
    # the server still does a whole one per sign-in.
    salt = os.urandom(16)
    digest = hashlib.pbkdf2_hmac("sha256", PASSWORD.encode(), salt, iterations)
    stored = f"pbkdf2-sha256${iterations}${salt.hex()}${digest.hex()}"
    pattern = "+919%" if who == "all" else "+9197%"
    con = sqlite3.connect(db)
    with con:
        con.execute("UPDATE players SET pass_hash = ? WHERE phone LIKE ? AND phone NOT LIKE '+91900%'",
                    (stored, pattern))
    con.close()


def sessions(port, count, out):
    c = http.client.HTTPConnection("127.0.0.1", port)
    cookies = []
    for i in range(count):
        r = post(c, "loginUnity", {"Phone": f"97{i:08d}", "Password": PASSWORD, "DeviceID": f"bench{i}"})
        cookie = (r.getheader("Set-Cookie") or "").split(";")[0]
        cookies.append(cookie)
    with open(out, "w") as f:
        f.write("\n".join(cookies) + "\n")
    print("captains signed in", sum(1 for x in cookies if x))


if __name__ == "__main__":
    step = sys.argv[1]
    if step == "register":
        register(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) > 4 else 2)
    elif step == "passwords":
        passwords(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 1000,
                  sys.argv[4] if len(sys.argv) > 4 else "captains")
    else:
        sessions(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
