#!/usr/bin/python3
"""The browser of the sign-in tests, named by BROWSER: fetches the URL it
is given (the authorization server, trusting the test CA) and delivers the
redirect to the loopback listener as a browser does, then fetches once more
when TALVENOR_BROWSER_SECOND_REQUEST is set (that one must be refused).
What happened goes to TALVENOR_BROWSER_LOG: "page <status> <text>" or
"error <what>". Exits at once; the work goes on in the background, as a
browser that was already running."""

import http.client
import os
import ssl
import sys
import urllib.parse


def log(line):
    with open(os.environ["TALVENOR_BROWSER_LOG"], "a", encoding="utf-8") as out:
        out.write(line + "\n")


def fetch_loopback(location):
    target = urllib.parse.urlsplit(location)
    connection = http.client.HTTPConnection(target.hostname, target.port, timeout=30)
    connection.request("GET", target.path + "?" + target.query)
    answer = connection.getresponse()
    log("page {} {}".format(answer.status, answer.read().decode("utf-8", "replace")))


def browse(url):
    context = ssl.create_default_context(cafile=os.environ["TALVENOR_TEST_CA"])
    target = urllib.parse.urlsplit(url)
    connection = http.client.HTTPSConnection(target.hostname, target.port, context=context, timeout=30)
    connection.request("GET", target.path + "?" + target.query)
    answer = connection.getresponse()
    location = answer.getheader("Location")
    if answer.status != 302 or not location:
        log("error authorize {}".format(answer.status))
        return
    fetch_loopback(location)
    if os.environ.get("TALVENOR_BROWSER_SECOND_REQUEST"):
        try:
            fetch_loopback(location)
        except OSError as error:
            log("error second request refused: {}".format(type(error).__name__))


if __name__ == "__main__":
    if os.fork() == 0:
        try:
            browse(sys.argv[1])
        except Exception as error:  # reported to the test, never lost
            log("error {}: {}".format(type(error).__name__, error))
        os._exit(0)
