#!/usr/bin/env python3
"""A desktop notification service for the tests: it owns org.freedesktop.Notifications on the bus
at ADDRESS and appends every Notify call to FILE as one JSON line (app_name, replaces_id, app_icon,
summary, body, actions, hints, expire_timeout). It prints "ready" once it owns the name and
"notified N" and the line after the N-th call is written, so a test waits for those.

Usage: notification_recorder.py ADDRESS FILE
"""
import asyncio
import json
import sys

from dbus_next.aio import MessageBus
from dbus_next.service import ServiceInterface, method


class Notifications(ServiceInterface):
    def __init__(self, path):
        super().__init__("org.freedesktop.Notifications")
        self.path = path
        self.count = 0

    @method()
    def Notify(self, app_name: "s", replaces_id: "u", app_icon: "s", summary: "s", body: "s",
               actions: "as", hints: "a{sv}", expire_timeout: "i") -> "u":
        self.count += 1
        record = {
            "app_name": app_name,
            "replaces_id": replaces_id,
            "app_icon": app_icon,
            "summary": summary,
            "body": body,
            "actions": actions,
            "hints": {name: value.value for name, value in hints.items()},
            "expire_timeout": expire_timeout,
        }
        line = json.dumps(record, ensure_ascii=False, sort_keys=True)
        with open(self.path, "a", encoding="utf-8") as out:
            out.write(line + "\n")
        print(f"notified {self.count} {line}", flush=True)
        return self.count

    @method()
    def GetCapabilities(self) -> "as":
        return ["body", "body-markup"]

    @method()
    def GetServerInformation(self) -> "ssss":
        return ["tarvelle-test-recorder", "Tarvelle tests", "1", "1.2"]

    @method()
    def CloseNotification(self, id: "u"):
        pass


async def main(address, path):
    bus = await MessageBus(bus_address=address).connect()
    bus.export("/org/freedesktop/Notifications", Notifications(path))
    await bus.request_name("org.freedesktop.Notifications")
    print("ready", flush=True)
    await bus.wait_for_disconnect()


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1], sys.argv[2]))
