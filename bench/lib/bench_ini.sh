# Sourced by the shell benchmarks: writes an orvik.ini for a bench board on loopback with only
# the web port open.
#
#   write_bench_ini FILE HTTP_PORT MAX_NODES
write_bench_ini() {
  {
    printf '[system]\r\nname = Bench BBS\r\ndata_dir = data/\r\npages_dir = pages/\r\nmax_nodes = %s\r\n' "$3"
    printf '[network]\r\nbind = 127.0.0.1\r\nhttp_port = %s\r\n' "$2"
    for key in telnet_port raw_port viewdata_port minitel_port ssh_port rlogin_port gopher_port \
               finger_port nntp_port pop3_port smtp_port irc_port; do
      printf '%s = 0\r\n' "$key"
    done
    printf '[tls]\r\nhttps_port = 0\r\ntelnets_port = 0\r\nnntps_port = 0\r\npop3s_port = 0\r\n'
    printf 'smtps_port = 0\r\nircs_port = 0\r\ngemini_port = 0\r\n'
  } > "$1"
}
