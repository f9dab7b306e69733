#!/usr/bin/env python3
"""Registers N two-player teams T0..T(N-1) for the insertLevelData load run."""
import http.client, sys, urllib.parse

port, count = int(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) > 2 else 5000
c = http.client.HTTPConnection("127.0.0.1", port)
ok = 0
for i in range(count):
    f = {"TeamName": f"T{i}", "pCount": "2", "p1Name": "A", "p1Phone": f"97{i:08d}",
         "p2Name": "B", "p2Phone": f"96{i:08d}"}
    for k in range(3, 6):
        f[f"p{k}Name"] = "NA"
        f[f"p{k}Phone"] = "NA"
    c.request("POST", "/zindra2_0_Vivaza/public/api/createAppProfTeamUnity", urllib.parse.urlencode(f),
              {"Content-Type": "application/x-www-form-urlencoded"})
    r = c.getresponse()
    r.read()
    ok += r.status == 200
print("teams created", ok)
