#!/usr/bin/env python3
"""Writes the seed corpus of every harness into corpus/<harness>/ from the fixtures of the unit and
end-to-end tests. Run again after a fixture changes; inputs kept as regression cases (regress-*)
are left alone."""
import json, os, plistlib, struct

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))


def put(harness, name, data):
    folder = os.path.join(here, 'corpus', harness)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(folder, 'seed-' + name), 'wb') as f:
        f.write(data)


def datagram(message_id, body):
    return b'\0\0' + struct.pack('>Qi', message_id, len(body)) + body


# Bodies of the dispatch and channel tests, as the location server sends them.
bodies = [
    '{"msg_type":1,"order_id":5,"order_type":1,"assign":0}',
    '{"msg_type":1,"order_id":5,"order_type":2}',
    '{"msg_type":2,"state":1}', '{"msg_type":2,"state":100}', '{"msg_type":2,"state":101}',
    '{"msg_type":2,"state":99}', '{"msg_type":"2","state":"100"}',
    '{"msg_type":3,"content":"系统通知"}', '{"msg_type":3,"content":null}',
    '{"msg_type":4}', '{"msg_type":5,"state":98,"order_id":812}', '{"msg_type":5,"state":3,"order_id":812}',
    '{"msg_type":6}', '{"msg_type":7}', '[1,2]', 'not json',
    # Texts cut inside emoji: lone surrogate escapes, one cut off at the end of the datagram.
    '{"msg_type":3,"content":"中关村\\ud83d3号楼"}', '{"msg_type":3,"content":"\\ude00\\ud83d\\ud83d\\ude00\\\\ud83d\\ud83d"}',
    '{"msg_type":3,"content":"x\\ud83',
]
for i, body in enumerate(bodies):
    d = datagram(77 + i, body.encode())
    put('fuzz_datagram', 'body-%02d' % i, d)
    put('fuzz_channel', 'body-%02d' % i, d)
put('fuzz_datagram', 'signed-id', bytes.fromhex('FFFF80000000000000010000000002') + b'{}')
put('fuzz_datagram', 'negative-length', bytes.fromhex('0000000000000000000500FFFFFFFE') + b'{}')
put('fuzz_datagram', 'past-the-end', bytes.fromhex('0000000000000000000500000040') + b'{"msg_type":2}')
put('fuzz_datagram', 'short', bytes.fromhex('0000000000000000000500'))
put('fuzz_datagram', 'report-values', struct.pack('<Qqhdd', 12345, 131, 0, 116.397128, 39.916527))

# Profile replies of the driver-store tests and the operator's login answer.
profile = {"error": 0, "errormsg": "", "id": 57, "mobile": "13800000000", "name": "张师傅", "haspwd": "1",
           "head_img": "", "sex": "1", "driving_licence": "110101199001011234", "simple_name": "首汽",
           "tc_name": "sq", "car_num": "京B12345", "area": "京B", "car_type": "1", "check_bz": "0",
           "check_head": "0", "device_type": "1", "type": "1", "login_token": "tok-1", "city_id": 131,
           "pop_code": "A1B2", "alipay_qr": "qr/a.png", "wx_qr": None}
replies = [profile, {"id": 7}, {"id": 7, "car_num": None}, {"id": 7, "city_id": 131},
           {"id": 12345, "user_id": "x"}, {"id": 7, "car_num": "京BK1234"}]
for i, reply in enumerate(replies):
    put('fuzz_driver_record', 'reply-%d' % i, json.dumps(reply, ensure_ascii=False))
token_replies = [profile, dict(profile, haspwd="0"), {"error": 1, "errormsg": "账号不存在"},
                 {"error": 1000, "errormsg": "已在其他设备绑定"}, {"error": 3, "errormsg": "请先设置登录密码"},
                 {"error": 7, "errormsg": "账号已被冻结"}]
for i, reply in enumerate(token_replies):
    put('fuzz_token_login', 'reply-%d' % i, json.dumps(reply, ensure_ascii=False))
put('fuzz_token_login', 'error-page', '<html><body>500</body></html>')
put('fuzz_token_login', 'lone-surrogate', json.dumps(profile, ensure_ascii=False).replace('张师傅', '张\\ud83d师傅'))

# Order records of the intake tests.
orders = [{"error": 0, "id": 812, "order_type": 1, "start_lat": 39915119, "start_lng": 116403963,
           "start_addr": "北京西站", "end_addr": "首都机场", "use_time": "2016-11-24 10:00:00", "money": "5"},
          {"error": 0, "id": 813, "order_type": "2", "start_lat": "39942000", "start_lng": "116403963"},
          {"start_lat": "0", "start_lng": 1000000}, {"error": 2, "errormsg": "订单已被抢"}]
for i, order in enumerate(orders):
    put('fuzz_order_record', 'order-%d' % i, json.dumps(order, ensure_ascii=False))

# Advertisement replies: the list the operator answers, an empty one, and no list.
ad = {"id": 1, "state": 1, "start_time": "2016-11-01 00:00:00", "end_time": "2036-11-01 00:00:00", "city_id": 131,
      "content": "", "name": "鸥迅司机招募", "obj_type": 2, "pic_url": "ad/launch_1_v1.png", "pos_type": 0,
      "title": "招募", "url": "http://127.0.0.1/taxi/ad/1.html", "duration": 5, "version": 2}
put('fuzz_advertisement', 'list', json.dumps([ad], ensure_ascii=False))
put('fuzz_advertisement', 'empty', '[]')
put('fuzz_advertisement', 'object', '{"error":0}')

# The stored files as the app writes them.
fields = ["user_id", "mobile", "name", "haspwd", "head_img", "sex", "driving_licence", "simple_name", "tc_name",
          "car_num", "area", "car_type", "check_bz", "check_head", "device_type", "type", "login_token", "city_id",
          "pop_code"]
record = {f: str(profile.get(f, "(null)")) for f in fields}
record["user_id"] = "57"
put('fuzz_userinfo_plist', 'binary', plistlib.dumps(record, fmt=plistlib.FMT_BINARY))
put('fuzz_userinfo_plist', 'xml', plistlib.dumps(record))
keys = ["id", "state", "start_time", "end_time", "city_id", "content", "name", "obj_type", "pic_url", "pos_type",
        "title", "url", "duration", "version"]
put('fuzz_adinfo_plist', 'binary', plistlib.dumps({k: str(ad[k]) for k in keys}, fmt=plistlib.FMT_BINARY))
settings = {"driverState": "1", "soundState": "1", "receiveOrderType": "0", "receiveOrderDistanceType": "0",
            "receiveOrderReadSpeedType": "0"}
put('fuzz_settings_plist', 'xml', plistlib.dumps({"57": settings, "58": dict(settings, receiveOrderType="1")}))
put('fuzz_settings_plist', 'empty-dict', plistlib.dumps({}))
put('fuzz_settings_plist', 'array', plistlib.dumps(["57"]))

# NMEA: the kit test's route and the start of the city loop.
with open(os.path.join(root, 'tests/unit/kits/data/route.nmea'), 'rb') as f:
    put('fuzz_nmea', 'route', f.read())
with open(os.path.join(root, 'resources/nmea/beijing-loop.nmea'), 'rb') as f:
    put('fuzz_nmea', 'loop', b''.join(f.readlines()[:24]))

# Bodies of the operator's wire tests.
put('fuzz_form', 'login', 'mobile=13800000000&pwd=123456&timestamp=1480000000000&sign=0123456789abcdef')
put('fuzz_form', 'escapes', 'mobile=13800000000&reason=a%2526b%253Dc+d%E4%BA%AC')
put('fuzz_form', 'empty-pairs', 'b=2&a=1&&c=')
multipart = (b'--KJBOUNDARY\r\nContent-Disposition:form-data;name="id"\r\n\r\n10001\r\n'
             b'--KJBOUNDARY\r\nContent-Disposition:form-data;name="type"\r\n\r\n\xe4\xba\x8c\r\n'
             b'--KJBOUNDARY\r\nContent-Disposition:form-data;name="file";filename="wxpayCode.jpg"\r\n'
             b'Content-Type:image/jpeg\r\n\r\n\xff\xd8\xff\xe0JFIF\r\n--KJBOUNDARY--\r\n')
put('fuzz_multipart', 'upload', b'multipart/form-data;charset=utf-8;boundary=KJBOUNDARY\n' + multipart)
put('fuzz_multipart', 'cut', b'multipart/form-data;boundary=KJBOUNDARY\n' + multipart[:90])
put('fuzz_multipart', 'no-boundary-line', b'multipart/form-data;boundary=KJBOUNDARY\nid=1')
