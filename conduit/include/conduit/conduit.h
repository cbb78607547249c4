// Everything a program that links conduit.dll uses.
#ifndef CONDUIT_CONDUIT_H_
#define CONDUIT_CONDUIT_H_

#include "conduit/daru_last_error.h"
#include "conduit/kt_callback_functors.h"
#include "conduit/kt_inet_address.h"
#include "conduit/kt_iocp_sock_stream_model.h"
#include "conduit/kt_sock_stream_parser.h"

#endif  // CONDUIT_CONDUIT_H_
