# An FTP server for tests and benchmarks: pyftpdlib on 127.0.0.1 with one account
# whose home is the given folder. Prints the port it listens on, then serves until
# it is stopped. Run it with Debian's /usr/bin/python3, which sees python3-pyftpdlib.
import argparse
import ctypes
import logging
import signal

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--home", required=True)
parser.add_argument("--user", default="MELSEC")
parser.add_argument("--password", default="QTRVXK")
parser.add_argument("--rate", type=int, default=0,
                    help="bytes per second on the data connection each way (0: no limit)")
args = parser.parse_args()

# Ends with the test that started it, even when that test is killed.
PR_SET_PDEATHSIG = 1
ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)

# Quiet: the server would otherwise log every command to stderr.
log = logging.getLogger("pyftpdlib")
log.addHandler(logging.NullHandler())
log.propagate = False

authorizer = DummyAuthorizer()
authorizer.add_user(args.user, args.password, args.home, perm="elradfmwMT")
handler = FTPHandler
handler.authorizer = authorizer
# A refused log-in answers at once instead of after the usual three seconds.
handler.auth_failed_timeout = 0.01
if args.rate > 0:
    dtp = ThrottledDTPHandler
    dtp.read_limit = args.rate
    dtp.write_limit = args.rate
    handler.dtp_handler = dtp
server = FTPServer(("127.0.0.1", 0), handler)
print(server.address[1], flush=True)
server.serve_forever()
