"""Browses for Lumivane services with python-zeroconf (a real mDNS client nobody here wrote)
and prints one line per event until the time is up:
  added <name> port=<port> addresses=<a,b> txt=<k=v,...>
  removed <name>
Usage: browse.py <interface address> <seconds>
"""
import sys
import time

from zeroconf import IPVersion, ServiceBrowser, ServiceListener, Zeroconf

SERVICE = "_lumivane._tcp.local."


class Printer(ServiceListener):
    def add_service(self, zc, type_, name):
        info = zc.get_service_info(type_, name, 3000)
        if info is None:
            print(f"added {name} (no info)", flush=True)
            return
        txt = ",".join(f"{k.decode()}={(v or b'').decode()}" for k, v in sorted(info.properties.items()))
        print(f"added {name} port={info.port} addresses={','.join(info.parsed_addresses())} txt={txt}",
              flush=True)

    def remove_service(self, zc, type_, name):
        print(f"removed {name}", flush=True)

    def update_service(self, zc, type_, name):
        print(f"updated {name}", flush=True)


zc = Zeroconf(interfaces=[sys.argv[1]], ip_version=IPVersion.V4Only)
browser = ServiceBrowser(zc, SERVICE, Printer())
time.sleep(float(sys.argv[2]))
zc.close()
