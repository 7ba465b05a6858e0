"""웹훅 발송기: 결제 결과를 가게에 알려 줘요."""

import os

# 재시도 사이에 기다리는 시간(초): 1분, 5분, 30분, 2시간, 12시간
RETRY_DELAYS = [60, 300, 1800, 7200, 43200]
RETRY_QUEUE = "payments.retry"
DEAD_LETTER_QUEUE = "payments.dlq"
TIMEOUT = int(os.environ.get("WEBHOOK_TIMEOUT_SECONDS", "10"))


def deliver(http, queue, event, attempt=0):
    response = http.post(event.shop_webhook_url, json=event.body, timeout=TIMEOUT)
    if 200 <= response.status < 300:
        return
    if response.status == 410:
        # 가게가 웹훅을 더 받지 않겠다고 했어요.
        return
    if attempt >= len(RETRY_DELAYS):
        # 재시도를 다 써도 실패하면 데드 레터 큐로 보내요. 운영 대시보드에서 다시 보낼 수 있어요.
        queue.put(DEAD_LETTER_QUEUE, event)
        return
    queue.put(RETRY_QUEUE, event, delay=RETRY_DELAYS[attempt], attempt=attempt + 1)
