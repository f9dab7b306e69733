#!/usr/bin/env python3
"""Setup of the insertLevelData load run, in three steps:

  make_teams.py register PORT N      registers two-player teams T0..T(N-1) (registration window)
  make_teams.py passwords DB         gives the captains the password "bench-pass" (server stopped)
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


def register(port, count):
    c = http.client.HTTPConnection("127.0.0.1", port)
    ok = 0
    for i in range(count):
        f = {"TeamName": f"T{i}", "pCount": "2", "p1Name": "A", "p1Phone": f"97{i:08d}",
             "p2Name": "B", "p2Phone": f"96{i:08d}"}
        for k in range(3, 6):
            f[f"p{k}Name"] = "NA"
            f[f"p{k}Phone"] = "NA"
        ok += post(c, "createAppProfTeamUnity", f).status == 200
    print("teams created", ok)


def passwords(db):
    # The service's stored form: pbkdf2-sha256$iterations$salt$hash, hex.
    salt = os.urandom(16)
    digest = hashlib.pbkdf2_hmac("sha256", PASSWORD.encode(), salt, 1000)
    stored = f"pbkdf2-sha256$1000${salt.hex()}${digest.hex()}"
    con = sqlite3.connect(db)
    with con:
        con.execute("UPDATE players SET pass_hash = ? WHERE phone LIKE '+9197%'", (stored,))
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
        register(int(sys.argv[2]), int(sys.argv[3]))
    elif step == "passwords":
        passwords(sys.argv[2])
    else:
        sessions(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
